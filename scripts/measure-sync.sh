#!/usr/bin/env bash
# Builds scripts/measure-sync.cpp against the release libraries and runs it.
# SECONDS_TO_RUN (default 60) sets the length; DISPLAY a window (else none);
# SDL_AUDIODRIVER the sound device (disk: SDL_DISKAUDIOFILE gets the sound).
# scripts/measure-sync.sh FILM [OPTIONS]: the player plays FILM, repeating.
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
c++ -std=c++20 -O2 -Isrc -Ibuild/generated $(sdl2-config --cflags) scripts/measure-sync.cpp build/libkinema_host.a build/libkinema_core.a build/libkinema_film.a \
  $(sdl2-config --libs) -lSDL2_ttf -lpng -lsndfile -o build/measure-sync
exec build/measure-sync "$@"
