#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/core/Exceptions.h"
#include "settings/MessageFile.h"
#include "support/core/TextEncoding.h"

#include "tests/kit/MessageFileHelpers.h"

TEST(MessageFile, EncodesByteForByte) {
  TMessageTexts empty;
  EXPECT_EQ(EncodeMessageFile(empty, true), Magic() + "00000020" + "00000000" + "00000000" + Zeros(32));

  TMessageTexts ahi;
  ahi.From = "a";
  ahi.Body = "Hi";
  const std::string file = EncodeMessageFile(ahi, true);
  EXPECT_EQ(file, Magic() + "00000021" + "00000002" + "00000000" + Bytes({1, 0, 0, 0, 'a'}) + Zeros(28) + "Hi");
  EXPECT_EQ(file.size(), 64u);

  TMessageTexts big;
  big.Body = std::string(300, 'x');
  EXPECT_EQ(EncodeMessageFile(big, true).substr(13, 8), "0000012C");
  EXPECT_EQ(EncodeMessageFile(big, false), big.Body);
}

TEST(MessageFile, RoundTripKeepsEveryByteInRecordOrder) {
  TMessageTexts t = FilledTexts();
  t.Signature = "-- \r\nme";
  t.OtherHeaders = std::string("X-A: 1\r\nX-B:\0\xff", 14);
  t.Body = std::string("line\r\n\0\x80\xfe\r\n", 11);
  const std::string file = EncodeMessageFile(t, true);
  // Signature is the seventh record, Other headers the eighth.
  std::string block = file.substr(29);
  for (int i = 0; i < 6; ++i) TakeField(block);
  EXPECT_EQ(TakeField(block), t.Signature);
  EXPECT_EQ(TakeField(block), t.OtherHeaders);

  TMessageTexts back;
  EXPECT_TRUE(DecodeMessageFile(file, back));
  EXPECT_EQ(back, t);
}

TEST(MessageFile, DecodeTable) {
  TMessageTexts ahi;
  ahi.From = "a";
  ahi.Body = "Hi";
  const std::string good = EncodeMessageFile(ahi, true);
  std::string lower = good;
  lower.replace(5, 8, "0000002a");  // block of 42 with ten trailing bytes ignored
  lower.insert(29 + 33, Zeros(9));
  std::string threeRecords = Magic() + "00000010" + "00000000" + "00000000" + Bytes({1, 0, 0, 0, 'f'}) +
                             Bytes({2, 0, 0, 0, 'g', 'g'}) + Bytes({1, 0, 0, 0, 's'});
  std::string recordPastBlock = Magic() + "0000000A" + "00000000" + "00000000" + Bytes({1, 0, 0, 0, 'f'}) +
                                Bytes({9, 0, 0, 0, 'g'});
  std::string shortHeader = Magic() + "00000007" + "00000000" + "00000000" + Bytes({1, 0, 0, 0, 'f', 2, 0});

  struct Case {
    const char* what;
    std::string content;
    const char* error;  // nullptr: loads
    TMessageTexts want;
  };
  TMessageTexts three;
  three.From = "f";
  three.Groups = "gg";
  three.Subject = "s";
  TMessageTexts bodyOnly = FilledTexts();
  bodyOnly.Body = "just text\r\n";
  TMessageTexts emptied = FilledTexts();
  emptied.Body.clear();
  const Case cases[] = {
      {"the 64-byte example", good, nullptr, ahi},
      {"lower-case digits, bytes after the records", lower, nullptr, ahi},
      {"header holding three records", threeRecords, nullptr, three},
      {"plain text", "just text\r\n", nullptr, bodyOnly},
      {"empty file", "", nullptr, emptied},
      {"plain file beginning with the magic", Magic() + "hello", "'$hello' is not a valid integer value", {}},
      {"one byte short", good.substr(0, good.size() - 1), "Invalid message file", {}},
      {"FFFFFFFF", Magic() + "FFFFFFFF" + "00000000" + "00000000", "Invalid message file", {}},
      {"huge lengths do not overflow", Magic() + "7FFFFFFF" + "7FFFFFFF" + "00000000", "Invalid message file", {}},
      {"field cut by a zero byte", Magic() + std::string("2\0\0\0\0\0\0\0", 8) + "00000000", "Invalid message file", {}},
      {"field ends with the file", Magic() + "00000000" + "0", "Invalid message file", {}},
      {"no digit at all", Magic() + std::string("\0\0\0\0\0\0\0\0", 8), "'$' is not a valid integer value", {}},
      {"a sign is no digit", Magic() + "-0000001" + "00000000" + "00000000", "'$-0000001' is not a valid integer value", {}},
      {"record past the block", recordPastBlock, "Invalid message file header", {}},
      {"block ends inside a length", shortHeader, "Invalid message file header", {}},
      {"negative record length", Magic() + "00000004" + "00000000" + "00000000" + Bytes({0xff, 0xff, 0xff, 0xff}),
       "Invalid message file header", {}},
  };
  for (const Case& c : cases) {
    TMessageTexts texts = FilledTexts();
    if (c.error) {
      try {
        DecodeMessageFile(c.content, texts);
        ADD_FAILURE() << c.what << ": loaded";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.error) << c.what;
      }
      // A failed load changes nothing, not even the records before the bad one.
      EXPECT_EQ(texts, FilledTexts()) << c.what;
    } else {
      EXPECT_NO_THROW(DecodeMessageFile(c.content, texts)) << c.what;
      EXPECT_EQ(texts, c.want) << c.what;
    }
  }
}

TEST(MessageFile, FilesOnDisk) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("msg.TXT").toStdString();
  WriteMessageFile(name, FilledTexts(), true);
  EXPECT_EQ(ReadAll(name), EncodeMessageFile(FilledTexts(), true));
  TMessageTexts back;
  EXPECT_TRUE(ReadMessageFile(name, back));
  EXPECT_EQ(back, FilledTexts());

  const std::string missing = dir.filePath("none/x.PMR").toStdString();
  try {
    ReadMessageFile(missing, back);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  try {
    WriteMessageFile(missing, back, true);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + missing);
  }
}

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files may not grow beyond `bytes` while the object lives: a full disk for
// this process. The signal a write past the limit raises is ignored, so the
// write fails with EFBIG as on a full file system.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldSignal);
  }

private:
  rlimit FOld{};
  void (*FOldSignal)(int) = nullptr;
};

}  // namespace

// A save that cannot be completed leaves the previous file as it was, says
// so, and leaves nothing behind.
TEST(MessageFile, AFailedSaveKeepsThePreviousFile) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("m.PMR").toStdString();
  TMessageTexts old;
  old.Body = "the previous message";
  WriteMessageFile(name, old, true);
  const std::string before = Contents(name);

  TMessageTexts big;
  big.Body = std::string(64 * 1024, 'x');
  try {
    const TFileSizeLimit full(4096);
    WriteMessageFile(name, big, true);
    ADD_FAILURE() << "the save went through";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot write file " + name + ": " + std::strerror(EFBIG) + ". The previous file is unchanged");
  }
  EXPECT_EQ(Contents(name), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path().toStdString()), {}), 1);

  // And once there is room, the save goes through.
  WriteMessageFile(name, big, true);
  EXPECT_EQ(Contents(name).size(), 29 + 32 + big.Body.size());
}

// A save replaces the file but keeps what the user set on it: its
// permissions, and a link to it stays a link.
TEST(MessageFile, SaveKeepsPermissionsAndLinks) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("m.PMR").toStdString();
  const std::string link = dir.filePath("link.PMR").toStdString();
  TMessageTexts texts;
  texts.Body = "one";
  const mode_t oldMask = ::umask(022);
  WriteMessageFile(name, texts, false);
  EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0644));
  ::chmod(name.c_str(), 0640);
  texts.Body = "two";
  WriteMessageFile(name, texts, false);
  EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(Contents(name), "two");

  std::filesystem::create_symlink(name, link);
  texts.Body = "three";
  WriteMessageFile(link, texts, false);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Contents(name), "three");
  ::umask(oldMask);
}

// An older file in Windows-1252 loads as the text it was, not as U+FFFD; a
// UTF-8 file, or one of plain ASCII, loads byte for byte.
TEST(MessageFile, EachFileIsReadInItsOwnEncoding) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("m.PMR").toStdString();
  const struct {
    std::string From, Body;       // as written
    std::string WantFrom, WantBody;  // as loaded
  } cases[] = {
      {"J\xF6rg <j@x.de>", "Gr\xFC\xDF" "e \x80 \x93q\x94 \x81", "J\xC3\xB6rg <j@x.de>",
       "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81"},
      {"J\xC3\xB6rg", "\xE2\x82\xAC 5", "J\xC3\xB6rg", "\xE2\x82\xAC 5"},
      // One text that is not UTF-8 decides for the whole file.
      {"J\xC3\xB6rg", "caf\xE9", "J\xC3\x83\xC2\xB6rg", "caf\xC3\xA9"},
      {"plain", "ascii", "plain", "ascii"},
  };
  for (const auto& c : cases) {
    TMessageTexts written;
    written.From = c.From;
    written.Body = c.Body;
    WriteMessageFile(name, written, true);
    TMessageTexts back;
    ASSERT_TRUE(ReadMessageFile(name, back));
    EXPECT_EQ(back.From, c.WantFrom);
    EXPECT_EQ(back.Body, c.WantBody);
    // A plain text file: the same rule for its body.
    WriteMessageFile(name, written, false);
    TMessageTexts plain;
    plain.From = "kept";
    ASSERT_FALSE(ReadMessageFile(name, plain));
    EXPECT_EQ(plain.Body, IsValidUtf8(c.Body) ? c.Body : Windows1252ToUtf8(c.Body));
    EXPECT_EQ(plain.From, "kept");
  }
}
