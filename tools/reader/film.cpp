/*
 * Opens one film, keeps what its header yields, and serves pictures and sound by frame number.
 * Open comes first: it sets the file handle, kind, header, frame index and VPK buffers that the
 * later calls share. Poster, Picture and SoundBytes pass CheckReadable, then fetch their bytes
 * through ReadAt. What the player refuses is kept apart from the header's own fault, so that a
 * film with a misleading name can still be read by its content. SoundDecoder stands alone and
 * takes the bytes that SoundBytes gives.
 */
#include "reader/film.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "film/frame_index.h"
#include "film/header_reader.h"
#include "film/image_files.h"
#include "film/limits.h"
#include "film/pixels.h"
#include "film/player_check.h"
#include "film/player_messages.h"
#include "film/recognition.h"
#include "film/refusal_words.h"
#include "film/regular_file.h"
#include "film/seek.h"
#include "film/sjis.h"
#include "film/sound_rates.h"
#include "film/vpk_decoder.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

// "FILM: not a VDT film: it does not start with the SiV header".
std::string NotOfKind(const std::string& path, film::FileKind kind) {
  return path + ": " + film::ReasonWords(film::Reason::kWrongMagic, kind, {});
}

}  // namespace

uint16_t KindOfPath(const std::string& path) { return film::KindOfPath(path.c_str()); }

std::string FilmExtensions() { return film::FilmExtensions(); }

film::KindVerdict KnowFilmAt(const std::string& path) {
  std::FILE* file = film::OpenRegularFile(path.c_str());
  if (file == nullptr) {
    film::KindVerdict named;
    named.named = named.kind = film::KindOfPath(path.c_str());
    named.extension = film::ExtensionOfPath(path.c_str());
    return named;
  }
  const film::KindVerdict verdict = film::KnowFilm(file, path.c_str());
  std::fclose(file);
  return verdict;
}

// A VPK film takes its picture size from the decoder's fixed output, whatever the header's
// videoBytes, width and height say; the other kinds go by the header.
uint32_t PictureBytes(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureBytes : h.videoBytes; }
int PictureWidth(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureWidth : h.width; }
int PictureHeight(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureHeight : h.height; }

SoundFormat SoundOf(const FilmHeader& h) {
  // No sound bytes per frame means a silent film, even when the header names a sound format.
  if (h.audioBytes == 0) return {};
  switch (h.audioFormat) {
    case kAdpcm:
      // The rate is the board's, while the text names the rate of the recording: two separate
      // constants.
      return {true, film::kAdpcmBoardMilliHz,
              "ADPCM 4-bit mono, recorded at " + GroupedNumber(film::kAdpcmRecordedHz) + " Hz"};
    case kPcm44100:
      return {true, film::kPcm44100MilliHz, "linear PCM 16-bit stereo, " + GroupedNumber(film::kPcm44100Hz) + " Hz"};
    case kPcm33075:
      return {true, film::kPcm33075MilliHz, "linear PCM 16-bit stereo, " + GroupedNumber(film::kPcm33075Hz) + " Hz"};
    default: return {};
  }
}

uint32_t PairsPerFrame(const FilmHeader& h) {
  if (h.audioFormat == kAdpcm) return static_cast<uint32_t>(film::AdpcmPairsPerFrame(h.audioBytes));
  // A PCM pair is two 16-bit samples, so 4 bytes: 5,880 bytes make 1,470 pairs.
  return h.audioBytes / 4;
}

FilmReader::~FilmReader() { Close(); }

void FilmReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  // Cleared so that the destructor may call Close again after a failed Open has already closed the
  // file.
  file_ = nullptr;
}

PlayerVerdict FilmReader::Verdict() const {
  PlayerVerdict verdict;
  if (refusal_ != film::Reason::kNone) {
    // Built from the kind the name gives, not kind_, because the player goes by the name. path_
    // and refusal_ outlive Close, so this also works after a failed Open.
    const std::string message = film::PlayerMessage(refusal_, film::KindOfPath(path_.c_str()), path_.c_str());
    verdict.refusal = SjisToUtf8(message);
    while (!verdict.refusal.empty() && verdict.refusal.back() == '\n') verdict.refusal.pop_back();
    verdict.hint = film::PlayerKindHint(kind_);
  }
  // Limits are worked out from header_, which counts only while the film is open.
  if (file_ == nullptr) return verdict;
  for (film::Limit limit : film::PlayerLimits(header_)) {
    verdict.limits.push_back(film::LimitWords(limit, header_));
    if (limit == film::Limit::kFrameCountCapped) verdict.framesCapped = true;
  }
  return verdict;
}

Status FilmReader::Open(const std::string& file, const std::string& path) {
  // Emptied before anything can fail: each failing return comes before the index is built, so a
  // failed Open leaves no frames to ask for.
  header_ = FilmHeader{};
  index_ = film::FrameIndex{};
  path_ = path;
  if (path == "-") {
    return Error::Input("-: a film is read from its file (the player and the tools seek in it), not from standard input",
                        path);
  }
  // Only a name without a film's extension is tried as a disk image; a name with one goes on to be
  // opened as a film.
  if (film::KindOfPath(file.c_str()) == film::kNoFile && film::IsImageFile(file)) {
    // A disk image where one film is wanted: what is wrong with it, else
    // how to reach its films.
    auto inside = film::FilmsInImage(file);
    if (!inside) return Error::Input(inside.error().message(), path);
    return Error::Input(path + ": a disk image, not a film: name a film inside it (" +
                            (inside->empty() ? path + "/FOLDER/FILM.VPK" : inside->front().path) +
                            "), or give it as a folder of films with -o DIR",
                        path);
  }
  bool notRegular = false;
  file_ = film::OpenRegularFile(file.c_str(), &notRegular);
  if (file_ == nullptr) {
    refusal_ = film::Reason::kNotFound;
    // A path into a disk image: what is wrong with the image, or that the
    // film is not in it.
    if (Status inImage = film::CheckImagePath(file); !inImage) return Error::Input(inImage.error().message(), path);
    return Error::Input(path + ": " + (notRegular ? std::string("not a regular file") : std::strerror(errno)), path);
  }
  uint64_t fileBytes = 0;
  if (!film::SizeOfOpenFile(file_, fileBytes)) {
    // The error is made before Close, since fclose may change errno.
    const Error error = Error::Input(path + ": " + std::strerror(errno), path);
    Close();
    return error;
  }
  kind_ = film::KnowFilm(file_, path.c_str());
  // The player's open sequence keeps to the name; a film known by its
  // content is read again as what it holds.
  FilmHeader asNamed;
  const film::Reason playerReason = film::ReadFilm(file_, path.c_str(), asNamed);
  // CheckEntry runs only on a header that read without fault, and its result goes to refusal_
  // alone. A film that only this check refuses therefore stays readable through CheckReadable.
  refusal_ = playerReason == film::Reason::kNone ? film::CheckEntry(asNamed) : playerReason;
  film::Reason reason = playerReason;
  if (kind_.ByContent()) {
    std::rewind(file_);
    // This second reading decides headerFault_, while refusal_ keeps what the player found under
    // the film's name.
    reason = film::ReadHeader(file_, kind_.kind, header_);
  } else {
    header_ = std::move(asNamed);
  }
  // Set after both branches, as the move above would overwrite it, and before the index is built
  // from header_.
  header_.fileBytes = fileBytes;
  headerFault_ = reason;
  // Only these faults end Open. With any other the film stays open, so that its header can still
  // be shown, and CheckReadable bars its pictures and sound.
  if (reason == film::Reason::kUnknownKind || film::IsUnreadable(reason)) {
    Close();
    return Error::Input(path + ": " + film::ReasonWords(reason, kind_.kind, header_), path);
  }
  index_ = film::FrameIndex(header_);
  if (header_.kind == kVpk) {
    // Both decode buffers start cleared, as the playback loop leaves them.
    decodeEven_.assign(film::kVpkPictureBytes, 0);
    decodeOdd_.assign(film::kVpkPictureBytes, 0);
  }
  return {};
}

std::string FilmReader::KindNote() const {
  const std::string note = film::ContentNote(kind_);
  return note.empty() ? note : path_ + ": " + note;
}

Status FilmReader::CheckName() const {
  // A VPK film named FILM.VDT fails here; under an extension that gives no film kind it passes, as
  // that name claims nothing.
  if (!kind_.ByContent() || kind_.named == film::kNoFile) return {};
  return Error::Input(NotOfKind(path_, kind_.named) + " (it holds " + film::KindWithArticle(kind_.kind) +
                          " film, reported as that)\n  the player says: " + Verdict().refusal,
                      path_);
}

Status FilmReader::CheckReadable() const {
  // Tested before headerFault_, which is still kNone when the file could not be opened at all.
  if (file_ == nullptr) return Error::Input(path_ + ": the film is not open", path_);
  if (headerFault_ == film::Reason::kNone) return {};
  return Error::Input(path_ + ": the player refuses this film: " + film::ReasonWords(headerFault_, header_.kind, header_) +
                          "\n  the player says: " + Verdict().refusal,
                      path_);
}

Status FilmReader::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) {
  // A short read is a failure, so callers never take a partly filled buffer for a whole record.
  if (!film::SeekTo(file_, offset) || std::fread(bytes, 1, count, file_) != count) {
    return Error::Input(path_ + ": cannot read " + std::to_string(count) + " bytes at offset " + std::to_string(offset));
  }
  return {};
}

Status FilmReader::Poster(std::vector<uint8_t>& screenPixels) {
  KINEMA_TRY(CheckReadable());
  readBuffer_.assign(header_.videoBytes, 0);
  // The poster is converted straight from its stored bytes, for VPK too, so it leaves the decode
  // buffers and lastDecoded_ alone.
  KINEMA_TRY(ReadAt(header_.posterOffset, readBuffer_.data(), readBuffer_.size()));
  screenPixels.assign(header_.videoBytes, 0);
  film::ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
  // Two bytes a pixel: 128 x 120 needs 30,720 bytes, so a record of 28,160 gains 2,560 zero bytes,
  // and a longer one is cut.
  screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
  return {};
}

Status FilmReader::Picture(uint32_t frame, std::vector<uint8_t>& screenPixels) {
  KINEMA_TRY(CheckReadable());
  if (frame >= index_.frames()) {
    return Error::Input(path_ + ": frame " + std::to_string(frame) + " is not in the file");
  }
  if (header_.kind != kVpk) {
    readBuffer_.resize(header_.videoBytes);
    KINEMA_TRY(ReadAt(index_.RecordStart(frame), readBuffer_.data(), readBuffer_.size()));
    screenPixels.assign(header_.videoBytes, 0);
    film::ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
    // A SiV header may give a picture size other than 128 x 120: what it
    // lacks stays black.
    screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
    return {};
  }
  // After frame 5, asking for 8 decodes 6, 7 and 8; asking for 3, or for 5 again, clears both
  // buffers and starts from frame 0.
  if (static_cast<int64_t>(frame) <= lastDecoded_) {
    std::fill(decodeEven_.begin(), decodeEven_.end(), 0);
    std::fill(decodeOdd_.begin(), decodeOdd_.end(), 0);
    lastDecoded_ = -1;
  }
  for (uint32_t i = static_cast<uint32_t>(lastDecoded_ + 1); i <= frame; ++i) {
    readBuffer_.resize(index_.PictureBytes(i));
    KINEMA_TRY(ReadAt(index_.RecordStart(i), readBuffer_.data(), readBuffer_.size()));
    // The buffers take turns: frame 6 is written to decodeEven_ while decodeOdd_ holds frame 5.
    // Skipping a frame would pair a picture with the wrong predecessor.
    uint8_t* current = (i % 2 == 0 ? decodeEven_ : decodeOdd_).data();
    const uint8_t* previous = (i % 2 == 0 ? decodeOdd_ : decodeEven_).data();
    film::DecodeVpkFrame(current, previous, readBuffer_.data(), readBuffer_.size());
    // Moved on after each frame, so that when a read fails the next call resumes after the last
    // frame decoded.
    lastDecoded_ = i;
  }
  screenPixels.assign(film::kVpkPictureBytes, 0);
  // Converted into the caller's buffer, because the next frame still needs the unconverted
  // picture.
  film::ConvertPixels(screenPixels.data(), (frame % 2 == 0 ? decodeEven_ : decodeOdd_).data(), film::kVpkPictureBytes);
  return {};
}

Status FilmReader::SoundBytes(uint32_t frame, std::vector<uint8_t>& bytes) {
  KINEMA_TRY(CheckReadable());
  if (frame >= index_.frames()) {
    return Error::Input(path_ + ": frame " + std::to_string(frame) + " is not in the file");
  }
  bytes.resize(index_.SoundBytes());
  return ReadAt(index_.SoundStart(frame), bytes.data(), bytes.size());
}

SoundDecoder::SoundDecoder(const FilmHeader& header)
    : audioFormat_(header.audioFormat), audioBytes_(header.audioBytes) {
  // Room for one frame's decoded ADPCM, sized from the header and reused by each Decode.
  staging_.resize(film::DecodedAdpcmLength(audioBytes_));
}

// Needed before decoding a frame that does not follow the last one; it makes no difference to PCM,
// which carries no state.
void SoundDecoder::Reset() { adpcm_.Reset(); }

void SoundDecoder::Decode(const std::vector<uint8_t>& frameBytes, std::vector<int16_t>& samples) {
  samples.clear();
  const uint8_t* bytes = frameBytes.data();
  size_t count = frameBytes.size();
  if (audioFormat_ == kAdpcm) {
    // The player's own decoder, this reader's state carried from frame to frame.
    count = adpcm_.DecodeBytes(staging_.data(), staging_.size(), bytes, count);
    bytes = staging_.data();
  } else if (audioFormat_ != kPcm44100 && audioFormat_ != kPcm33075) {
    // An unknown sound format gives no samples rather than an error.
    return;
  }
  samples.resize(count / 2);
  // Samples are stored high byte first: 0x12 0x34 becomes 4,660 and 0xFF 0xFE becomes -2. Seven
  // bytes give three samples, and the odd one is then dropped to keep left and right paired.
  for (size_t i = 0; i + 1 < count; i += 2) samples[i / 2] = static_cast<int16_t>(bytes[i] << 8 | bytes[i + 1]);
  if (samples.size() % 2 == 1) samples.pop_back();
}

std::string SjisToUtf8(const std::string& sjis) { return film::SjisToUtf8(sjis.data(), sjis.size()); }

bool Utf8ToSjis(const std::string& utf8, std::string& sjis) { return film::Utf8ToSjis(utf8, sjis); }

}  // namespace kinema::tools
