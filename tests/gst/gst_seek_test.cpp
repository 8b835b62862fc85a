// The plugin in this process (GStreamer loads this build's module): seeks,
// accurate and to a key unit, to the middle and near the end of a VPK film
// with ADPCM sound land on the frame that holds their time, with the
// export's picture and the export's sound from there; and the demuxer's
// reading of a film, its frame times and its header in pieces.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "film/limits.h"
#include "gst/film_stream.h"
#include "gst/gst_films.h"

namespace kinema::testing {
namespace {

class GstInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The module is sanitized as this program is: it is loaded here, not by
    // GStreamer's scanner program. The registry is brought up to date by a
    // GStreamer tool first, so that this program only reads it: a process
    // that writes the registry leaves a block of GLib's allocated at its end,
    // which the leak checker reports (and several of these tests at once
    // would each write it).
    const RunResult inspect = RunGst("gst-inspect-1.0", {"kinema"});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    for (const auto& [name, value] : GstEnvironment()) {
      if (name.rfind("GST_", 0) == 0) setenv(name.c_str(), value.c_str(), 1);
    }
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
  }
};

struct Pipeline {
  explicit Pipeline(const std::string& film) {
    const std::string description =
        "filesrc location=\"" + film +
        "\" ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=RGB ! "
        "appsink name=v sync=false d. ! queue ! audioconvert ! audio/x-raw,format=S16LE ! appsink name=a sync=false";
    GError* error = nullptr;
    element = gst_parse_launch(description.c_str(), &error);
    if (error != nullptr) g_error_free(error);
    video = gst_bin_get_by_name(GST_BIN(element), "v");
    audio = gst_bin_get_by_name(GST_BIN(element), "a");
  }
  ~Pipeline() {
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(video);
    gst_object_unref(audio);
    gst_object_unref(element);
  }
  bool Settle() {
    return gst_element_get_state(element, nullptr, nullptr, 30 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
  }

  GstElement* element = nullptr;
  GstElement* video = nullptr;
  GstElement* audio = nullptr;
};

const GstFilm kLong = {"SEEK.VPK", 4, 1000, 100};

TEST_F(GstInProcess, SeeksLandOnTheFrameThatHoldsTheirTimeWithItsPictureAndSound) {
  TempDir dir;
  const std::string path = dir / kLong.name;
  WriteFile(path, BuildGstFilm(kLong));
  const Export exported = ExportOf(path, dir / "export");
  ASSERT_EQ(exported.pictures.size(), kLong.frames);
  gst::FilmStream film;
  std::string why;
  const Bytes bytes = ReadFile(path);
  ASSERT_EQ(gst::OpenFilmStream(bytes.data(), bytes.size(), true, film::kVpk, bytes.size(), film, why),
            gst::Opening::kReady);
  const size_t samplesPerFrame = 4 * film::AdpcmPairsPerFrame(kLong.audioBytes);  // stereo, each pair twice

  struct Seek {
    uint32_t frame;
    double into;  // how far into the frame the seek's time lies
    GstSeekFlags flags;
  };
  const auto accurate = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  const auto keyUnit = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT);
  const Seek seeks[] = {{50, 0.4, accurate}, {97, 0.5, accurate}, {33, 0.7, keyUnit},
                        {98, 0.2, keyUnit},  {15, 0.0, accurate}, {16, 0.0, keyUnit}};
  Pipeline pipeline(path);
  ASSERT_NE(pipeline.element, nullptr);
  gst_element_set_state(pipeline.element, GST_STATE_PAUSED);
  ASSERT_TRUE(pipeline.Settle());
  for (const Seek& seek : seeks) {
    SCOPED_TRACE("frame " + std::to_string(seek.frame));
    const GstClockTime start = film.FrameStart(seek.frame), next = film.FrameStart(seek.frame + 1);
    const GstClockTime at = start + static_cast<GstClockTime>(seek.into * double(next - start));
    ASSERT_TRUE(gst_element_seek_simple(pipeline.element, GST_FORMAT_TIME, seek.flags, static_cast<gint64>(at)));
    ASSERT_TRUE(pipeline.Settle());

    GstSample* picture = gst_app_sink_try_pull_preroll(GST_APP_SINK(pipeline.video), 10 * GST_SECOND);
    ASSERT_NE(picture, nullptr);
    // The decoder clips the frame to the segment: an accurate seek's frame
    // starts at the seek's time.
    const GstClockTime shown = seek.flags & GST_SEEK_FLAG_KEY_UNIT ? start : at;
    GstBuffer* buffer = gst_sample_get_buffer(picture);
    EXPECT_EQ(GST_BUFFER_PTS(buffer), shown);
    film::RgbImage image{128, 120, std::vector<uint8_t>(gst_buffer_get_size(buffer))};
    gst_buffer_extract(buffer, 0, image.rgb.data(), image.rgb.size());
    gst_sample_unref(picture);
    EXPECT_TRUE(image == exported.pictures[seek.frame]);

    gint64 position = -1;
    ASSERT_TRUE(gst_element_query_position(pipeline.element, GST_FORMAT_TIME, &position));
    EXPECT_EQ(static_cast<GstClockTime>(position), shown);

    // The frame's sound from the seek's time on (clipped to whole samples):
    // the export's pairs, each twice, from the same place.
    GstSample* sound = gst_app_sink_try_pull_preroll(GST_APP_SINK(pipeline.audio), 10 * GST_SECOND);
    ASSERT_NE(sound, nullptr);
    buffer = gst_sample_get_buffer(sound);
    std::vector<int16_t> samples(gst_buffer_get_size(buffer) / 2);
    gst_buffer_extract(buffer, 0, samples.data(), samples.size() * 2);
    gst_sample_unref(sound);
    ASSERT_LE(samples.size(), samplesPerFrame);
    ASSERT_GT(samples.size(), 0u);
    const size_t first = seek.frame * samplesPerFrame + (samplesPerFrame - samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      const size_t pair = (first + i) / 2 / 2;  // stereo samples, then each pair twice
      ASSERT_EQ(samples[i], exported.samples[2 * pair + i % 2]) << "sample " << i;
    }
  }
}

// GLib's criticals and warnings of GStreamer's own, counted.
struct LoggedCriticals {
  LoggedCriticals() {
    id = g_log_set_handler("GStreamer", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                           [](const gchar*, GLogLevelFlags, const gchar* text, gpointer self) {
                             static_cast<LoggedCriticals*>(self)->texts.push_back(text);
                           },
                           this);
  }
  ~LoggedCriticals() { g_log_remove_handler("GStreamer", id); }
  guint id;
  std::vector<std::string> texts;
};

TEST_F(GstInProcess, ASeekThatLeavesNoSegmentIsRefusedAndPlayingGoesOnWhereItWas) {
  TempDir dir;
  const std::string path = dir / kLong.name;
  WriteFile(path, BuildGstFilm(kLong));
  gst::FilmStream film;
  std::string why;
  const Bytes bytes = ReadFile(path);
  ASSERT_EQ(gst::OpenFilmStream(bytes.data(), bytes.size(), true, film::kVpk, bytes.size(), film, why),
            gst::Opening::kReady);
  const auto second = static_cast<gint64>(GST_SECOND);
  const auto flush = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  Pipeline pipeline(path);
  ASSERT_NE(pipeline.element, nullptr);
  gst_element_set_state(pipeline.element, GST_STATE_PAUSED);
  ASSERT_TRUE(pipeline.Settle());
  // The segment [1 s, 2 s].
  ASSERT_TRUE(gst_element_seek(pipeline.element, 1.0, GST_FORMAT_TIME, flush, GST_SEEK_TYPE_SET, second,
                               GST_SEEK_TYPE_SET, 2 * second));
  ASSERT_TRUE(pipeline.Settle());

  struct Refused {
    const char* name;
    GstSeekType startType;
    gint64 start;
    GstSeekType stopType;
    gint64 stop;
  };
  const gint64 duration = static_cast<gint64>(film.Duration());
  const Refused refused[] = {
      {"start after the kept stop", GST_SEEK_TYPE_SET, 5 * second, GST_SEEK_TYPE_NONE, 0},
      {"stop before start", GST_SEEK_TYPE_SET, 3 * second, GST_SEEK_TYPE_SET, 2 * second},
      {"stop before the kept start", GST_SEEK_TYPE_NONE, 0, GST_SEEK_TYPE_SET, second / 2},
      {"from the end, after the kept stop", GST_SEEK_TYPE_END, -second / 2, GST_SEEK_TYPE_NONE, 0},
      {"stop from the end before start", GST_SEEK_TYPE_SET, duration - second / 4, GST_SEEK_TYPE_END, -second},
  };
  for (const Refused& seek : refused) {
    SCOPED_TRACE(seek.name);
    LoggedCriticals logged;
    EXPECT_FALSE(gst_element_seek(pipeline.element, 1.0, GST_FORMAT_TIME, flush, seek.startType, seek.start,
                                  seek.stopType, seek.stop));
    for (const std::string& text : logged.texts) ADD_FAILURE() << text;
    ASSERT_TRUE(pipeline.Settle());
    gint64 position = -1;
    ASSERT_TRUE(gst_element_query_position(pipeline.element, GST_FORMAT_TIME, &position));
    EXPECT_EQ(position, second);
  }
  // What a seek may still do: a start before the kept stop.
  ASSERT_TRUE(gst_element_seek(pipeline.element, 1.0, GST_FORMAT_TIME, flush, GST_SEEK_TYPE_SET, second * 3 / 2,
                               GST_SEEK_TYPE_NONE, 0));
  ASSERT_TRUE(pipeline.Settle());
  gint64 position = -1;
  ASSERT_TRUE(gst_element_query_position(pipeline.element, GST_FORMAT_TIME, &position));
  EXPECT_EQ(position, second * 3 / 2);
}

TEST_F(GstInProcess, AHeaderCountingEveryFrameThereCouldBeSizesNothingFromThatCount) {
  // From a pipe, where the length is unknown: every frame the header counts.
  FilmSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.poster = Bytes(32 * 16 * 2, 0);
  spec.frames = {Bytes(32 * 16 * 2, 1)};
  spec.frameCount = 0xFFFFFFFF;
  const Bytes sjv = BuildSjv(spec);
  gst::FilmStream film;
  std::string why;
  ASSERT_EQ(gst::OpenFilmStream(sjv.data(), sjv.size(), false, film::kSvx, 0, film, why), gst::Opening::kReady)
      << why;
  EXPECT_EQ(film.frames, 0xFFFFFFFFu);
  EXPECT_EQ(film.RecordStart(1) - film.RecordStart(0), 32u * 16 * 2);
  EXPECT_EQ(film.RecordStart(film.frames), film.RecordStart(0) + uint64_t{film.frames} * 32 * 16 * 2);
  // A VPK's frames are the entries of its size table that were read.
  FilmSpec vpk;
  vpk.frames.assign(3, Bytes(10, 0x66));
  vpk.frameCount = 0xFFFFFFFF;
  const Bytes table = BuildVpk(vpk);
  ASSERT_EQ(gst::OpenFilmStream(table.data(), table.size(), false, film::kVpk, 0, film, why), gst::Opening::kReady)
      << why;
  EXPECT_EQ(film.frames, 3u);
  EXPECT_EQ(film.RecordStart(3) - film.RecordStart(0), 30u);
}

TEST_F(GstInProcess, EveryFrameStartsAtItsExactBoardTime) {
  const Bytes bytes = BuildGstFilm({"TIME.VPK", 4, 1000, 60});
  gst::FilmStream film;
  std::string why;
  ASSERT_EQ(gst::OpenFilmStream(bytes.data(), bytes.size(), true, film::kVpk, bytes.size(), film, why),
            gst::Opening::kReady);
  // 2,117 pairs a frame at 16,537.5 Hz: 16,537,500 / 2,117,000 frames a second.
  EXPECT_EQ(film.rateNum, 33075u);
  EXPECT_EQ(film.rateDen, 4234u);
  for (uint32_t i = 1; i < film.frames; ++i) {
    EXPECT_EQ(film.FrameStart(i), gst_util_uint64_scale(i, 4234 * GST_SECOND, 33075));
    EXPECT_EQ(film.FrameAt(film.FrameStart(i)), i);
    EXPECT_EQ(film.FrameAt(film.FrameStart(i) - 1), i - 1);
  }
  EXPECT_EQ(film.FrameAt(film.Duration() + GST_SECOND), film.frames - 1);
}

TEST_F(GstInProcess, AHeaderInPiecesIsReadOnceWholeAndAHostileOneIsRefused) {
  const Bytes bytes = BuildGstFilm({"PIECES.SVD", 513, 2940, 3});
  gst::FilmStream film;
  std::string why;
  size_t ready = 0;
  for (size_t count = 0; count <= bytes.size() && ready == 0; count += 97) {
    const gst::Opening opening = gst::OpenFilmStream(bytes.data(), count, false, film::kSvd, 0, film, why);
    ASSERT_NE(opening, gst::Opening::kRefused) << count << ": " << why;
    if (opening == gst::Opening::kReady) ready = count;
  }
  ASSERT_GT(ready, 0u);
  EXPECT_GE(ready, film.RecordStart(0));
  EXPECT_EQ(film.frames, 3u);  // the length unknown: every frame counted

  // More ADPCM a frame than the player's buffer holds decoded.
  const Bytes hostile = BuildGstFilm({"HOSTILE.VPK", 4, film::kMaxAdpcmAudioBytes + 1, 2});
  EXPECT_EQ(gst::OpenFilmStream(hostile.data(), hostile.size(), true, film::kVpk, hostile.size(), film, why),
            gst::Opening::kRefused);
  EXPECT_NE(why.find("ADPCM"), std::string::npos) << why;
}

}  // namespace
}  // namespace kinema::testing
