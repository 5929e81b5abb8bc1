#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/core/Exceptions.h"
#include "settings/MessageFile.h"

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
  TMessageTexts t = Filled();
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
  TMessageTexts bodyOnly = Filled();
  bodyOnly.Body = "just text\r\n";
  TMessageTexts emptied = Filled();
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
    TMessageTexts texts = Filled();
    if (c.error) {
      try {
        DecodeMessageFile(c.content, texts);
        ADD_FAILURE() << c.what << ": loaded";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), c.error) << c.what;
      }
      // A failed load changes nothing, not even the records before the bad one.
      EXPECT_EQ(texts, Filled()) << c.what;
    } else {
      EXPECT_NO_THROW(DecodeMessageFile(c.content, texts)) << c.what;
      EXPECT_EQ(texts, c.want) << c.what;
    }
  }
}

TEST(MessageFile, FilesOnDisk) {
  QTemporaryDir dir;
  const std::string name = dir.filePath("msg.TXT").toStdString();
  WriteMessageFile(name, Filled(), true);
  EXPECT_EQ(ReadAll(name), EncodeMessageFile(Filled(), true));
  TMessageTexts back;
  EXPECT_TRUE(ReadMessageFile(name, back));
  EXPECT_EQ(back, Filled());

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
