#include "reader/film.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "film/header_reader.h"
#include "film/limits.h"
#include "film/pixels.h"
#include "film/player_check.h"
#include "film/player_messages.h"
#include "film/recognition.h"
#include "film/regular_file.h"
#include "film/sjis.h"
#include "film/sound_rates.h"
#include "film/vpk_decoder.h"
#include "text/numbers.h"

namespace kinema::tools {

namespace {

// The limit in the player's words, its numbers from the film and from the
// player's own limits.
std::string LimitText(film::Limit limit, const FilmHeader& h) {
  using film::Limit;
  switch (limit) {
    case Limit::kCommentTooLong:
      return "the comment (" + Counted(h.comment.size(), "byte", "bytes") + ") does not fit the player's " +
             GroupedNumber(film::kMaxCommentBytes) + " bytes";
    case Limit::kIntervalOutOfRange:
      return "frame interval " + GroupedNumber(h.frameInterval) + " is outside " +
             std::to_string(film::kMinFrameInterval) + ".." + std::to_string(film::kMaxFrameInterval) +
             ": the player cannot pace it";
    case Limit::kPictureTooLarge:
      return "a picture of " + Counted(h.videoBytes, "byte", "bytes") + " does not fit the player's " +
             GroupedNumber(film::kMaxVideoBytes) + "-byte buffer";
    case Limit::kVpkPictureSize:
      return "the VPK header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + "; the player decodes " +
             GroupedNumber(film::kVpkPictureBytes) + " bytes into buffers of that size";
    case Limit::kTableTooLarge:
      return "the size table has " + Counted(h.frameSizes.size(), "entry", "entries") + "; the player holds " +
             GroupedNumber(film::kMaxFrameSizeCount);
    case Limit::kTableShort:
      return "the size table has " + Counted(h.frameSizes.size(), "entry", "entries") + " for " +
             Counted(h.frameCount, "frame", "frames");
    case Limit::kFrameTooLarge:
      return "a compressed frame of " + Counted(film::LargestFrameSize(h), "byte", "bytes") + " does not fit the player's " +
             GroupedNumber(h.videoBytes) + "-byte read buffer";
    case Limit::kSivPictureSize:
      return "the header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + "; " + KindName(h.kind) +
             " pictures are " + std::to_string(film::kVpkPictureWidth) + " x " +
             std::to_string(film::kVpkPictureHeight) + " (" + GroupedNumber(film::kVpkPictureBytes) + " bytes)";
    case Limit::kBeyondLowScreen:
      return "a picture of " + GroupedNumber(h.width) + " x " + GroupedNumber(h.height) + " does not fit the " +
             std::to_string(film::kLargestScreenWidth) + " x " + std::to_string(film::kLowScreenHeight) + " screen";
    case Limit::kBandsCut:
      return "the player draws pictures in bands of " + std::to_string(film::kBandLines) + " lines: " +
             (h.height % film::kBandLines == 1
                  ? "the last of " + GroupedNumber(h.height) + " lines is"
                  : "the last " + GroupedNumber(h.height % film::kBandLines) + " of " + GroupedNumber(h.height) +
                        " lines are") +
             " drawn from past the picture";
    case Limit::kSoundTooLarge:
      return "a frame's sound (" + Counted(h.audioBytes, "byte", "bytes") + ") does not fit the player's " +
             GroupedNumber(film::kRawAudioBufferBytes) + "-byte buffer";
    case Limit::kAdpcmTooLarge:
      return "a frame's ADPCM sound (" + Counted(h.audioBytes, "byte", "bytes") + ") decodes to more than the player's " +
             GroupedNumber(film::kPcmStagingBufferBytes) + "-byte buffer (at most " +
             GroupedNumber(film::kMaxAdpcmAudioBytes) + " bytes a frame)";
    case Limit::kUnknownSoundFormat:
      return "sound format " + GroupedNumber(h.audioFormat) + " is unknown to the player: the board is not set up for it";
    case Limit::kFramesMissing:
      return "playback " + film::FilmEndsEarlyText(film::FramesPresent(h), h.frameCount);
  }
  return "";
}

// What the player's header reader refuses in a header it read whole.
std::string FaultText(film::Reason reason, const FilmHeader& h) {
  using film::Reason;
  const std::string signedSize = std::to_string(static_cast<int16_t>(h.width)) + " x " +
                                 std::to_string(static_cast<int16_t>(h.height));
  switch (reason) {
    case Reason::kBadPictureSize: return "its header gives a picture of " + signedSize;
    case Reason::kCommentTooLong: return LimitText(film::Limit::kCommentTooLong, h);
    case Reason::kPictureTooSmall:
    case Reason::kPictureTooLarge:
      return "its header gives pictures of " + Counted(h.videoBytes, "byte", "bytes") + " (the player reads " +
             GroupedNumber(h.kind == kSvd || h.kind == kSvx ? 2 : film::kVpkPictureBytes) + " to " +
             GroupedNumber(film::kMaxVideoBytes) + ")";
    case Reason::kPictureBeyondScreens:
      return "its header gives a picture of " + signedSize + ", beyond the " +
             std::to_string(film::kLargestScreenWidth) + " x " + std::to_string(film::kLargestScreenHeight) +
             " screen";
    case Reason::kSoundTooLarge: return LimitText(film::Limit::kSoundTooLarge, h);
    case Reason::kAdpcmTooLarge: return LimitText(film::Limit::kAdpcmTooLarge, h);
    case Reason::kTableTooLarge: return LimitText(film::Limit::kTableTooLarge, h);
    default: return "its header";
  }
}

// "FILM: not a VDT film: it does not start with the SiV header" ("not an SVX film").
std::string NotOfKind(const std::string& path, film::FileKind kind) {
  return path + ": not " + film::KindWithArticle(kind) + " film: it does not start with the " +
         film::MagicOf(film::LayoutOf(kind)) + " header";
}

}  // namespace

uint16_t KindOfPath(const std::string& path) { return film::KindOfPath(path.c_str()); }

std::string FilmExtensions() {
  std::string extensions;
  for (uint16_t k = film::kVdt; k <= film::kSvx; ++k) {
    extensions += std::string(k == film::kVdt ? "" : k == film::kSvx ? " or " : ", ") + film::KindExtension(k);
  }
  return extensions;
}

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

uint32_t PictureBytes(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureBytes : h.videoBytes; }
int PictureWidth(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureWidth : h.width; }
int PictureHeight(const FilmHeader& h) { return h.kind == kVpk ? film::kVpkPictureHeight : h.height; }

SoundFormat SoundOf(const FilmHeader& h) {
  if (h.audioBytes == 0) return {};
  switch (h.audioFormat) {
    case kAdpcm:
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
  return h.audioBytes / 4;
}

FilmReader::~FilmReader() { Close(); }

void FilmReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

PlayerVerdict FilmReader::Verdict() const {
  PlayerVerdict verdict;
  if (refusal_ != film::Reason::kNone) {
    const std::string message = film::PlayerMessage(refusal_, film::KindOfPath(path_.c_str()), path_.c_str());
    verdict.refusal = SjisToUtf8(message);
    while (!verdict.refusal.empty() && verdict.refusal.back() == '\n') verdict.refusal.pop_back();
    verdict.hint = film::PlayerKindHint(kind_);
  }
  if (file_ == nullptr) return verdict;
  for (film::Limit limit : film::PlayerLimits(header_)) verdict.limits.push_back(LimitText(limit, header_));
  return verdict;
}

Status FilmReader::Open(const std::string& file, const std::string& path) {
  header_ = FilmHeader{};
  path_ = path;
  if (path == "-") {
    return Error::Input("-: a film is read from its file (the player and the tools seek in it), not from standard input",
                        path);
  }
  bool notRegular = false;
  file_ = film::OpenRegularFile(file.c_str(), &notRegular);
  if (file_ == nullptr) {
    refusal_ = film::Reason::kNotFound;
    return Error::Input(path + ": " + (notRegular ? std::string("not a regular file") : std::strerror(errno)), path);
  }
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) {
    const Error error = Error::Input(path + ": " + std::strerror(errno), path);
    Close();
    return error;
  }
  kind_ = film::KnowFilm(file_, path.c_str());
  // The player's open sequence keeps to the name; a film known by its
  // content is read again as what it holds.
  FilmHeader asNamed;
  const film::Reason playerReason = film::ReadFilm(file_, path.c_str(), asNamed);
  refusal_ = playerReason == film::Reason::kNone ? film::CheckEntry(asNamed) : playerReason;
  film::Reason reason = playerReason;
  if (kind_.ByContent()) {
    std::rewind(file_);
    reason = film::ReadHeader(file_, kind_.kind, header_);
  } else {
    header_ = std::move(asNamed);
  }
  header_.fileBytes = static_cast<uint64_t>(st.st_size);
  headerFault_ = reason;
  const uint16_t kind = kind_.kind;
  if (reason == film::Reason::kUnknownKind) {
    Close();
    return Error::Input(path + ": not a film: it starts with none of the " + film::kSivMagic + ", " + film::kSjvMagic +
                            " and " + film::kVpkMagic + " headers, and its name does not end in " + FilmExtensions(),
                        path);
  }
  if (film::IsUnreadable(reason)) {
    Close();
    if (reason == film::Reason::kBadEmbeddedHeader) {
      return Error::Input(path + ": not a VPK film: its " + film::kVpkMagic + " header does not hold a " +
                              film::kSivMagic + " header",
                          path);
    }
    if (reason == film::Reason::kWrongMagic) return Error::Input(NotOfKind(path, kind_.kind), path);
    return Error::Input(path + ": the file ends inside its " + KindName(kind) + " header (it has " +
                            Counted(header_.fileBytes, "byte", "bytes") + ")",
                        path);
  }
  framesPresent_ = FramesPresent(header_);
  if (header_.kind == kVpk) {
    // VPK records differ in length: their offsets from the size table (at
    // most 65,535 of them).
    recordOffsets_.resize(framesPresent_);
    uint64_t offset = header_.firstFrameOffset;
    for (uint32_t i = 0; i < framesPresent_; ++i) {
      recordOffsets_[i] = offset;
      offset += header_.frameSizes[i] + uint64_t{header_.audioBytes};
    }
  }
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
  if (!kind_.ByContent() || kind_.named == film::kNoFile) return {};
  return Error::Input(NotOfKind(path_, kind_.named) + " (it holds " + film::KindWithArticle(kind_.kind) +
                          " film, reported as that)\n  the player says: " + Verdict().refusal,
                      path_);
}

Status FilmReader::CheckReadable() const {
  if (file_ == nullptr) return Error::Input(path_ + ": the film is not open", path_);
  if (headerFault_ == film::Reason::kNone) return {};
  return Error::Input(path_ + ": the player refuses this film: " + FaultText(headerFault_, header_) +
                          "\n  the player says: " + Verdict().refusal,
                      path_);
}

uint64_t FilmReader::RecordOffset(uint32_t frame) const {
  if (header_.kind == kVpk) return recordOffsets_[frame];
  return header_.firstFrameOffset + uint64_t{frame} * (uint64_t{header_.videoBytes} + header_.audioBytes);
}

Status FilmReader::ReadAt(uint64_t offset, uint8_t* bytes, size_t count) {
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(bytes, 1, count, file_) != count) {
    return Error::Input(path_ + ": cannot read " + std::to_string(count) + " bytes at offset " + std::to_string(offset));
  }
  return {};
}

Status FilmReader::Poster(std::vector<uint8_t>& screenPixels) {
  KINEMA_TRY(CheckReadable());
  readBuffer_.assign(header_.videoBytes, 0);
  KINEMA_TRY(ReadAt(header_.posterOffset, readBuffer_.data(), readBuffer_.size()));
  screenPixels.assign(header_.videoBytes, 0);
  film::ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
  screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
  return {};
}

Status FilmReader::Picture(uint32_t frame, std::vector<uint8_t>& screenPixels) {
  KINEMA_TRY(CheckReadable());
  if (frame >= framesPresent_) {
    return Error::Input(path_ + ": frame " + std::to_string(frame) + " is not in the file");
  }
  if (header_.kind != kVpk) {
    readBuffer_.resize(header_.videoBytes);
    KINEMA_TRY(ReadAt(RecordOffset(frame), readBuffer_.data(), readBuffer_.size()));
    screenPixels.assign(header_.videoBytes, 0);
    film::ConvertPixels(screenPixels.data(), readBuffer_.data(), static_cast<int32_t>(header_.videoBytes));
    // A SiV header may give a picture size other than 128 x 120: what it
    // lacks stays black.
    screenPixels.resize(static_cast<size_t>(PictureWidth(header_)) * PictureHeight(header_) * 2, 0);
    return {};
  }
  if (static_cast<int64_t>(frame) <= lastDecoded_) {
    std::fill(decodeEven_.begin(), decodeEven_.end(), 0);
    std::fill(decodeOdd_.begin(), decodeOdd_.end(), 0);
    lastDecoded_ = -1;
  }
  for (uint32_t i = static_cast<uint32_t>(lastDecoded_ + 1); i <= frame; ++i) {
    readBuffer_.resize(header_.frameSizes[i]);
    KINEMA_TRY(ReadAt(recordOffsets_[i], readBuffer_.data(), readBuffer_.size()));
    uint8_t* current = (i % 2 == 0 ? decodeEven_ : decodeOdd_).data();
    const uint8_t* previous = (i % 2 == 0 ? decodeOdd_ : decodeEven_).data();
    film::DecodeVpkFrame(current, previous, readBuffer_.data(), readBuffer_.size());
    lastDecoded_ = i;
  }
  screenPixels.assign(film::kVpkPictureBytes, 0);
  film::ConvertPixels(screenPixels.data(), (frame % 2 == 0 ? decodeEven_ : decodeOdd_).data(), film::kVpkPictureBytes);
  return {};
}

Status FilmReader::SoundBytes(uint32_t frame, std::vector<uint8_t>& bytes) {
  KINEMA_TRY(CheckReadable());
  if (frame >= framesPresent_) {
    return Error::Input(path_ + ": frame " + std::to_string(frame) + " is not in the file");
  }
  const uint64_t picture = header_.kind == kVpk ? header_.frameSizes[frame] : header_.videoBytes;
  bytes.resize(header_.audioBytes);
  return ReadAt(RecordOffset(frame) + picture, bytes.data(), bytes.size());
}

SoundDecoder::SoundDecoder(const FilmHeader& header)
    : audioFormat_(header.audioFormat), audioBytes_(header.audioBytes) {
  staging_.resize(film::DecodedAdpcmLength(audioBytes_));
}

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
    return;
  }
  samples.resize(count / 2);
  for (size_t i = 0; i + 1 < count; i += 2) samples[i / 2] = static_cast<int16_t>(bytes[i] << 8 | bytes[i + 1]);
  if (samples.size() % 2 == 1) samples.pop_back();
}

std::string SjisToUtf8(const std::string& sjis) { return film::SjisToUtf8(sjis.data(), sjis.size()); }

bool Utf8ToSjis(const std::string& utf8, std::string& sjis) { return film::Utf8ToSjis(utf8, sjis); }

}  // namespace kinema::tools
