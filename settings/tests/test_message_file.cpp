#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "DialogSeam.h"
#include "Exceptions.h"
#include "MessageFile.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

std::string Magic() { return std::string(MessageFileMagic); }

TMessageTexts Filled() {
  TMessageTexts t;
  t.From = "old from";
  t.Groups = "old.groups";
  t.Subject = "old subject";
  t.Organization = "old org";
  t.CC = "old cc";
  t.ReplyTo = "old reply";
  t.Signature = "old sig";
  t.OtherHeaders = "X-Old: 1";
  t.Body = "old body";
  return t;
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& name, const std::string& content) {
  std::ofstream(name, std::ios::binary) << content;
}

}  // namespace

void PrintTo(const TMessageTexts& t, std::ostream* os) {
  for (const std::string* r : t.Records()) *os << '[' << *r << ']';
  *os << " body [" << t.Body << ']';
}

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

namespace {

class TFakeWindow : public TMessageWindow {
public:
  TMessageTexts Texts = Filled();
  bool FModified = false;
  int Applied = 0, Updates = 0;
  bool AppliedHeaders = false;

  TMessageTexts MessageTexts() const override { return Texts; }
  void SetMessageTexts(const TMessageTexts& t, bool withHeaders) override {
    Texts = t;
    AppliedHeaders = withHeaders;
    ++Applied;
  }
  bool Modified() const override { return FModified; }
  void SetModified(bool v) override { FModified = v; }
  void UpdateCommandState() override { ++Updates; }
};

struct TFlowFixture : ::testing::Test {
  QTemporaryDir Dir;
  TFakeWindow Window;
  TMessageFiles Files{Window};
  TScriptedDialogs Script;
  std::string Path(const char* name) { return Dir.filePath(name).toStdString(); }
  static TAnswer Reply(TModalResult r) {
    TAnswer a;
    a.Result = r;
    return a;
  }
  static TAnswer File(const std::string& name, int filterIndex = 0) {
    TAnswer a;
    a.FileName = name;
    a.FilterIndex = filterIndex;
    return a;
  }
};

}  // namespace

TEST_F(TFlowFixture, DialogsAsTheWindowHasThem) {
  Files.SetInitialDir("/opt/pellomar");
  Script.Push(TModalResult::Cancel);
  Script.Push(TModalResult::Cancel);
  EXPECT_FALSE(Files.SaveMessage());
  Files.LoadMessage();
  ASSERT_EQ(Script.Questions.size(), 2u);
  const TFileDialogOptions& save = Script.Questions[0].FileOptions;
  const TFileDialogOptions& open = Script.Questions[1].FileOptions;
  EXPECT_EQ(Script.Questions[0].What, TQuestion::SaveFile);
  EXPECT_EQ(Script.Questions[1].What, TQuestion::OpenFile);
  for (const TFileDialogOptions* d : {&save, &open}) {
    EXPECT_EQ(d->Filter, "Message with headers (*.PMR)|*.PMR|Plain message text (*.TXT)|*.TXT");
    EXPECT_EQ(d->DefaultExt, "PMR");
    EXPECT_EQ(d->InitialDir, "/opt/pellomar");
    EXPECT_TRUE(d->PathMustExist);
  }
  EXPECT_TRUE(save.OverwritePrompt);
  EXPECT_FALSE(save.FileMustExist);
  EXPECT_TRUE(open.FileMustExist);
  EXPECT_EQ(Script.Questions[0].Text, "");  // file name cleared
  EXPECT_EQ(Window.Applied, 0);
}

TEST_F(TFlowFixture, SaveTypeDecidesTheFormAndIsRemembered) {
  Window.FModified = true;
  Script.Push(File(Path("a.TXT")));     // first type, though named .TXT
  Script.Push(File(Path("b.PMR"), 2));  // plain text
  Script.Push(File(Path("c.PMR")));     // starts with the type chosen last
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_FALSE(Window.FModified);
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_TRUE(Files.SaveMessage());
  EXPECT_EQ(ReadAll(Path("a.TXT")), EncodeMessageFile(Window.Texts, true));
  EXPECT_EQ(ReadAll(Path("b.PMR")), "old body");
  EXPECT_EQ(Script.Questions[2].FileOptions.FilterIndex, 2);
  EXPECT_EQ(ReadAll(Path("c.PMR")), "old body");
  EXPECT_EQ(Script.Questions[2].FileOptions.InitialDir, Dir.path().toStdString());
}

TEST_F(TFlowFixture, SaveFailureKeepsModified) {
  Window.FModified = true;
  const std::string bad = Path("no/such.PMR");
  Script.Push(File(bad));
  EXPECT_FALSE(Files.SaveMessage());
  EXPECT_TRUE(Window.FModified);
  ASSERT_EQ(Script.Questions.size(), 2u);
  EXPECT_EQ(Script.Questions[1].Text, "Error saving message: Cannot create file " + bad);
  EXPECT_EQ(Script.Questions[1].MsgKind, TMsgKind::Error);
}

TEST_F(TFlowFixture, CloseQueryAnswers) {
  struct Case {
    const char* what;
    bool modified;
    std::vector<TAnswer> answers;
    bool allowed;
    bool written;
  };
  const std::string name = Path("saved.PMR");
  const Case cases[] = {
      {"unmodified closes at once", false, {}, true, false},
      {"Yes saves and closes", true, {Reply(TModalResult::Yes), File(name)}, true, true},
      {"Yes, Save dialog cancelled, stays open", true, {Reply(TModalResult::Yes), Reply(TModalResult::Cancel)},
       false, false},
      {"No closes without writing", true, {Reply(TModalResult::No)}, true, false},
      {"Cancel stays open", true, {Reply(TModalResult::Cancel)}, false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(name);
    Script.Questions.clear();
    Window.FModified = c.modified;
    for (const TAnswer& a : c.answers) Script.Push(a);
    EXPECT_EQ(Files.FormCloseQuery(), c.allowed) << c.what;
    EXPECT_EQ(std::filesystem::exists(name), c.written) << c.what;
    EXPECT_EQ(Script.Questions.size(), c.answers.size()) << c.what;
    if (c.modified) {
      EXPECT_EQ(Script.Questions[0].Text, "Message has been modified. Save?");
      EXPECT_EQ(Script.Questions[0].Buttons, TMsgButtons::YesNoCancel);
    }
    EXPECT_EQ(Script.Pending(), 0u) << c.what;
  }
}

TEST_F(TFlowFixture, LoadAppliesOnlyAWholeFile) {
  TMessageTexts ahi;
  ahi.From = "a";
  ahi.Body = "Hi";
  WriteAll(Path("good.PMR"), EncodeMessageFile(ahi, true));
  WriteAll(Path("plain.TXT"), "plain\r\nbody");
  std::string bad = EncodeMessageFile(ahi, true);
  bad[29 + 5] = 9;  // second record runs past the block
  WriteAll(Path("bad.PMR"), bad);

  Window.FModified = true;
  Script.Push(File(Path("bad.PMR")));
  Script.Push(TModalResult::No);
  Files.LoadMessage();
  EXPECT_EQ(Script.Questions.back().Text, "Error loading message: Invalid message file header");
  EXPECT_EQ(Window.Applied, 0);
  EXPECT_EQ(Window.Texts, Filled());

  Window.FModified = false;
  Script.Push(File(Path("plain.TXT")));
  Files.LoadMessage();
  EXPECT_EQ(Window.Applied, 1);
  EXPECT_FALSE(Window.AppliedHeaders);
  TMessageTexts plain = Filled();
  plain.Body = "plain\r\nbody";
  EXPECT_EQ(Window.Texts, plain);
  EXPECT_EQ(Window.Updates, 1);

  Window.FModified = true;
  Script.Push(File(Path("good.PMR")));
  Script.Push(TModalResult::Cancel);  // close query refuses: nothing read
  Files.LoadMessage();
  EXPECT_EQ(Window.Applied, 1);
  Script.Push(File(Path("good.PMR")));
  Script.Push(TModalResult::No);
  Files.LoadMessage();
  EXPECT_EQ(Window.Texts, ahi);
  EXPECT_TRUE(Window.AppliedHeaders);
  EXPECT_FALSE(Window.FModified);
  EXPECT_EQ(Window.Updates, 2);
}
