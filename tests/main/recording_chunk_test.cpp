/*
 * Checks how a recording with one JSON object per line is read back in bounded chunks. The fixture
 * writes a text into a temporary folder and opens it as a recording; read_recording_chunk then
 * takes a byte offset and answers with samples, skipped, next_offset, size_bytes and done. The
 * contract under test is that a caller who passes each next_offset to the next call until done
 * gets every good line once and every bad line counted once. The cases cover bad lines, the line
 * length limit, chunk and block borders, and offsets inside a line.
 */
#include "main/recordings/recording_chunk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/file_test_support.hpp"
#include "main/recording_test_support.hpp"
#include "main/recordings/telemetry_log_state.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using file_testing::TempDir;
using file_testing::write_file;
using recording_testing::sample_line;

constexpr const char* kName = "zelk-obd-1765830665123456789.ndjson";

class RecordingChunks : public ::testing::Test {
 protected:
  // Each call writes under the same name, so a loop over contents must be finished with one
  // recording before it asks for the next. The check is an EXPECT because a gtest ASSERT returns
  // without a value, which a function with a result can't do.
  OpenRecording recording(const std::string& content) {
    write_file(tmp.path() / kName, content);
    auto opened = open_recording(tmp.path(), kName);
    EXPECT_TRUE(opened.ok());
    return std::move(opened.value());
  }
  TempDir tmp;
};

// The timestamps of the samples of a chunk, in order.
std::vector<std::int64_t> times(const Json& chunk) {
  std::vector<std::int64_t> found;
  for (const Json& sample : chunk.at("samples")) found.push_back(sample.at("timestamp_ms"));
  return found;
}

TEST_F(RecordingChunks, MalformedLinesAreSkippedAndCountedNeverFatal) {
  const std::string good = sample_line(1000);
  const std::string later = sample_line(2000);
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::int64_t> times;
    std::uint64_t skipped;
  };
  // The skipped count is in lines: the four lines that are JSON but not objects count as 4, while
  // a blank line, a huge line and a half-written last line count as 1 each. An empty file has no
  // line and counts 0.
  const std::vector<Case> cases = {
      {"empty file", "", {}, 0},
      {"bad JSON", good + "{\"timestamp_ms\":\n" + later, {1000, 2000}, 1},
      {"JSON that is not an object", good + "[1,2]\n42\n\"text\"\nnull\n" + later, {1000, 2000}, 4},
      {"blank line", good + "\n" + later, {1000, 2000}, 1},
      {"not UTF-8", good + "{\"name\":\"\xff\xfe\"}\n" + later, {1000, 2000}, 1},
      {"overlong UTF-8 form", good + "{\"name\":\"\xc0\xaf\"}\n" + later, {1000, 2000}, 1},
      {"huge line",
       good + "{\"pad\":\"" + std::string(kMaxRecordingLineBytes, 'x') + "\"}\n" + later,
       {1000, 2000},
       1},
      {"truncated last line", good + later.substr(0, later.size() / 2), {1000}, 1},
      {"truncated after a line feed", good + later, {1000, 2000}, 0},
      {"only garbage", "\x01\x02\n\xff\n", {}, 2},
      // Under the line limit, but its answer could never be written back out.
      {"nested 80,000 levels",
       good + "{\"a\":" + std::string(80000, '[') + std::string(80000, ']') + "}\n" + later,
       {1000, 2000},
       1},
  };
  for (const Case& c : cases) {
    const OpenRecording file = recording(c.content);
    auto chunk = read_recording_chunk(file, 0);
    ASSERT_TRUE(chunk.ok()) << c.what << ": " << chunk.error();
    EXPECT_EQ(times(chunk.value()), c.times) << c.what;
    EXPECT_EQ(chunk.value().at("skipped"), c.skipped) << c.what;
    EXPECT_EQ(chunk.value().at("done"), true) << c.what;
    // One call with the default chunk size covers each of these contents, so it must end at the
    // file's size even when the last line was cut or nothing could be read.
    EXPECT_EQ(chunk.value().at("next_offset"), c.content.size()) << c.what;
    EXPECT_EQ(chunk.value().at("size_bytes"), c.content.size()) << c.what;
  }
}

TEST_F(RecordingChunks, ALineOfExactlyTheLimitIsASample) {
  std::string line = R"({"pad":""})";
  // The line starts at 10 bytes, so size() - 2 is index 8, the closing quote of the empty value,
  // and the filler lands between the quotes. Adding the limit minus 10 gives exactly the limit;
  // the line feed added below isn't part of it. An object without a timestamp still counts as a
  // sample here.
  line.insert(line.size() - 2, kMaxRecordingLineBytes - line.size(), 'x');
  ASSERT_EQ(line.size(), kMaxRecordingLineBytes);
  auto chunk = read_recording_chunk(recording(line + "\n"), 0);
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(chunk.value().at("samples").size(), 1u);
  EXPECT_EQ(chunk.value().at("skipped"), 0u);
}

// Reads the whole recording a chunk at a time, as the page does.
struct Walk {
  std::vector<std::int64_t> times;
  std::uint64_t skipped = 0;
  std::size_t chunks = 0;
};

Walk walk(const OpenRecording& file, std::size_t chunk_bytes, std::size_t block) {
  Walk result;
  std::uint64_t offset = 0;
  for (;;) {
    auto chunk = read_recording_chunk(file, offset, chunk_bytes, block);
    EXPECT_TRUE(chunk.ok());
    if (!chunk.ok()) return result;
    ++result.chunks;
    for (const auto t : times(chunk.value())) result.times.push_back(t);
    result.skipped += chunk.value().at("skipped").get<std::uint64_t>();
    const auto next = chunk.value().at("next_offset").get<std::uint64_t>();
    if (chunk.value().at("done")) return result;
    EXPECT_GT(next, offset) << "no progress";
    // EXPECT only records a failure, so the loop has to leave by itself; a reader stuck at one
    // offset would otherwise never let the test end.
    if (next <= offset) return result;
    offset = next;
  }
}

TEST_F(RecordingChunks, EveryLineComesOnceWhereverTheChunksAndBlocksEnd) {
  std::string content;
  std::vector<std::int64_t> expected;
  for (int i = 0; i < 40; ++i) {
    // Lines of different lengths, and a bad one now and then.
    content +=
        sample_line(i, {recording_testing::channel(0x7E8, 12, std::string(i * 7, 'k'), i, i)});
    expected.push_back(i);
    // True for i = 4, 13, 22 and 31, so four bad lines; with the cut line at the end that makes
    // the 5 skipped lines expected below.
    if (i % 9 == 4) content += "not json\n";
  }
  content += "{\"cut\":";  // a crash mid-write
  const OpenRecording file = recording(content);
  for (const std::size_t chunk_bytes : {std::size_t{1}, std::size_t{100}, std::size_t{777},
                                        std::size_t{5000}, kRecordingChunkBytes}) {
    // A block of 3 bytes makes each line span many reads, and a chunk of 1 byte must still give a
    // whole line per call, or the walk would stop moving.
    for (const std::size_t block : {std::size_t{3}, std::size_t{64}, kLineReadBlock}) {
      const Walk seen = walk(file, chunk_bytes, block);
      EXPECT_EQ(seen.times, expected) << "chunk " << chunk_bytes << ", block " << block;
      EXPECT_EQ(seen.skipped, 5u) << "chunk " << chunk_bytes << ", block " << block;
    }
  }
  EXPECT_EQ(walk(file, kRecordingChunkBytes, kLineReadBlock).chunks, 1u);
  EXPECT_GT(walk(file, 100, kLineReadBlock).chunks, 20u);
}

TEST_F(RecordingChunks, AChunkEndsAtTheFirstLineEndPastItsSize) {
  const std::string first = sample_line(1);
  const OpenRecording file = recording(first + sample_line(2) + sample_line(3));
  // The bound falls inside the second line: that line is read whole, and the next chunk starts
  // right after it.
  auto chunk = read_recording_chunk(file, 0, first.size() + 1);
  ASSERT_TRUE(chunk.ok());
  EXPECT_EQ(times(chunk.value()), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(chunk.value().at("done"), false);
  auto rest = read_recording_chunk(file, chunk.value().at("next_offset"), first.size() + 1);
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(times(rest.value()), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(rest.value().at("done"), true);
}

TEST_F(RecordingChunks, AnOffsetInsideALineStartsAtTheNextLine) {
  const std::string first = sample_line(1);
  const std::string content = first + sample_line(2);
  const OpenRecording file = recording(content);
  struct Case {
    std::uint64_t offset;
    std::vector<std::int64_t> times;
    std::uint64_t next;
  };
  // Offset first.size() - 1 is the first line's own line feed and still belongs to that line,
  // while first.size() is where the second begins. Both give only sample 2, and the part passed
  // over isn't counted as skipped. An offset past the end is answered with next_offset brought
  // back to the file's size.
  const std::vector<Case> cases = {
      {0, {1, 2}, content.size()},
      {1, {2}, content.size()},
      {first.size() - 1, {2}, content.size()},
      {first.size(), {2}, content.size()},
      {content.size(), {}, content.size()},
      {content.size() + 100, {}, content.size()},
  };
  for (const Case& c : cases) {
    auto chunk = read_recording_chunk(file, c.offset);
    ASSERT_TRUE(chunk.ok());
    EXPECT_EQ(times(chunk.value()), c.times) << "offset " << c.offset;
    EXPECT_EQ(chunk.value().at("skipped"), 0u) << "offset " << c.offset;
    EXPECT_EQ(chunk.value().at("next_offset"), c.next) << "offset " << c.offset;
    EXPECT_EQ(chunk.value().at("done"), true) << "offset " << c.offset;
  }
}

// A 2 GB file without a line feed was once read through in one call. Now each call reads at
// most the chunk and the longest line past where it starts, and the line is counted once.
TEST_F(RecordingChunks, ALineWithNoEndInSightIsPassedOverAWindowAtATime) {
  const std::size_t chunk = 1000;
  const std::uint64_t window = chunk + kMaxRecordingLineBytes + 1;
  const std::string content =
      sample_line(1000) + std::string(3 * window + 17, 'x') + "\n" + sample_line(2000);
  const OpenRecording file = recording(content);
  std::vector<std::int64_t> seen;
  std::uint64_t skipped = 0;
  std::uint64_t offset = 0;
  int calls = 0;
  for (bool done = false; !done; ++calls) {
    // Stops the test if the reader moves but never says done.
    ASSERT_LT(calls, 10);
    auto chunk_read = read_recording_chunk(file, offset, chunk);
    ASSERT_TRUE(chunk_read.ok()) << chunk_read.error();
    const Json& c = chunk_read.value();
    const std::uint64_t next = c.at("next_offset");
    EXPECT_GT(next, offset);
    EXPECT_LE(next - offset, 2 * window) << "call " << calls;
    for (const std::int64_t t : times(c)) seen.push_back(t);
    skipped += c.at("skipped").get<std::uint64_t>();
    offset = next;
    done = c.at("done");
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1000, 2000}));
  // Several calls pass through the long line, but only one of them may count it; the calls that
  // resume inside it must add nothing.
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(offset, content.size());
  EXPECT_GE(calls, 4);
}

}  // namespace
}  // namespace zelk
