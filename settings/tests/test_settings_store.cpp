#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include <climits>

#include "settings/SettingsStore.h"
#include "tests/kit/TempStore.h"

TEST(SettingsStore, WithoutKeyReadsDefaultsAndWritesNothing) {
  QTemporaryDir dir;
  TAppIni store;
  store.SetStoreFolder(FromQ(dir.path()));
  EXPECT_EQ(store.ReadString("Config", "Proxy", "def"), "def");
  EXPECT_EQ(store.ReadInteger("Config", "AccessType", 7), 7);
  EXPECT_FALSE(store.WriteString("Config", "Proxy", "x"));
  EXPECT_FALSE(store.WriteInteger("Config", "AccessType", 1));
  TStrings list{"old"};
  store.ReadStrings("From", list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
  // A key set later is opened by the next operation.
  store.SetAppKey("\\Tavimere Software\\Pellomar\\1.0");
  EXPECT_TRUE(store.WriteString("Config", "Proxy", "x"));
  EXPECT_EQ(store.ReadString("Config", "Proxy", "def"), "x");
}

TEST(SettingsStore, FileLayoutUnderTheKeyPath) {
  TTempStore temp;
  EXPECT_EQ(AppIni().FileName(), temp.File());
  AppIni().WriteInteger("Config", "AccessType", 2);
  AppIni().WriteString("Last", "MsgFont.Font.Name", "Courier New");
  const std::string text = temp.FileText();
  EXPECT_NE(text.find("[Config]\nAccessType=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[Last]\nMsgFont.Font.Name=Courier New\n"), std::string::npos) << text;
}

TEST(SettingsStore, TheFileIsTheUsersAlone) {
  // A new file, and one an earlier version left readable to all.
  for (const bool earlier : {false, true}) {
    TTempStore temp;
    if (earlier) {
      AppIni().WriteString("Config", "Proxy", "old");
      AppIni().SetAppKey(std::string());
      ::chmod(temp.File().c_str(), 0644);
      AppIni().SetAppKey(TTempStore::kKey);
    }
    AppIni().WriteString("Config", "Proxy", "user:secret@proxy.example:3128");
    {
      const TAppIni::TBatch batch(AppIni());
      AppIni().WriteInteger("Config", "AccessType", 1);
    }
    struct stat st {};
    ASSERT_EQ(::stat(temp.File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << earlier;
    EXPECT_NE(temp.FileText().find("user:secret@proxy.example:3128"), std::string::npos);
  }
}

TEST(SettingsStore, KeyPathNeverClimbsOutOfTheFolder) {
  TAppIni store;
  store.SetStoreFolder("/root/x");
  store.SetAppKey("\\..\\..\\etc\\.\\passwd");
  EXPECT_EQ(store.FileName(), "/root/x/etc/passwd.ini");
}

TEST(SettingsStore, AnotherKeyPathOpensAnotherFile) {
  TTempStore temp;
  AppIni().WriteString("S", "V", "first");
  AppIni().SetAppKey("\\Tavimere Software\\Pellomar\\2.0");
  EXPECT_EQ(AppIni().ReadString("S", "V", "none"), "none");
  AppIni().WriteString("S", "V", "second");
  AppIni().SetAppKey(TTempStore::kKey);
  EXPECT_EQ(AppIni().ReadString("S", "V", "none"), "first");
}

TEST(SettingsStore, StringsComeBackByteForByte) {
  TTempStore temp;
  const std::string texts[] = {"",
                               "line one\r\nline two\r\n\r\nline four",
                               " spaced ",
                               "a, b,c",
                               "*fsBold,fsItalic",
                               "@Variant(x)",
                               "key=value;#not a comment",
                               "\"quoted\"",
                               "back\\slash",
                               "caf\xc3\xa9"};
  for (std::size_t i = 0; i < std::size(texts); ++i)
    ASSERT_TRUE(AppIni().WriteString("Texts", std::to_string(i), texts[i]));
  // A fresh store reads what the file holds, not what the first one cached.
  TAppIni other;
  other.SetStoreFolder(temp.Folder());
  other.SetAppKey(TTempStore::kKey);
  for (std::size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(other.ReadString("Texts", std::to_string(i), "default"), texts[i]) << i;
}

TEST(SettingsStore, ReadingMissingValuesCreatesNothing) {
  TTempStore temp;
  AppIni().WriteString("Config", "Proxy", "p");
  EXPECT_EQ(AppIni().ReadString("Nowhere", "Proxy", "d"), "d");
  EXPECT_EQ(AppIni().ReadString("Config", "Missing", "d"), "d");
  EXPECT_EQ(AppIni().ReadInteger("Nowhere", "Count", 3), 3);
  AppIni().WriteString("Config", "Other", "o");  // flushes the file
  const std::string text = temp.FileText();
  EXPECT_EQ(text.find("Nowhere"), std::string::npos);
  EXPECT_EQ(text.find("Missing"), std::string::npos);
}

TEST(SettingsStore, IntegerTexts) {
  TTempStore temp;
  const struct {
    const char* text;
    std::int32_t value;  // -99 is the default
  } cases[] = {
      {"10", 10},          {"0x1F", 31},        {"0X1f", 31},        {"$1F", 31},         {" 42", 42},
      {"\t42", 42},        {"+7", 7},           {"-7", -7},          {"-$10", -16},       {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},                 {"-2147483640", -2147483640},           {"0x80000008", -2147483640},
      {"$FFFFFFFF", -1},   {"007", 7},          {"12abc", -99},      {"", -99},           {" ", -99},
      {"42 ", -99},        {"0x", -99},         {"$", -99},          {"-", -99},          {"0x1G", -99},
      {" 0x1F", -99},      {"2147483648", -99}, {"-2147483649", -99}, {"0x100000000", -99}, {"1.5", -99},
      {"--1", -99},        {"abc", -99},
  };
  for (const auto& c : cases) {
    AppIni().WriteString("Ints", "V", c.text);
    EXPECT_EQ(AppIni().ReadInteger("Ints", "V", -99), c.value) << "'" << c.text << "'";
  }
  EXPECT_EQ(AppIni().ReadInteger("Ints", "Missing", -99), -99);
  AppIni().WriteInteger("Ints", "W", -2147483640);
  EXPECT_EQ(AppIni().ReadString("Ints", "W", ""), "-2147483640");
}

TEST(SettingsStore, ListCounts) {
  TTempStore temp;
  const struct {
    const char* count;
    TStrings items;
  } cases[] = {
      {"abc", {}},
      {"-3", {}},
      {"0", {}},
      {"1", {"zero"}},
      {"3", {"zero", "", ""}},  // only "0" is stored
  };
  AppIni().WriteString("L", "0", "zero");
  for (const auto& c : cases) {
    AppIni().WriteString("L", "Count", c.count);
    TStrings list{"stale"};
    AppIni().ReadStrings("L", list);
    EXPECT_EQ(list, c.items) << c.count;
  }
}

TEST(SettingsStore, HugeCountIsCutToTheValuesPresent) {
  TTempStore temp;
  AppIni().WriteStrings("L", {"a", "b"});
  AppIni().WriteString("L", "Count", "2000000000");
  TStrings list;
  AppIni().ReadStrings("L", list);
  ASSERT_GE(list.size(), 2u);
  EXPECT_LE(list.size(), 3 + TAppIni::kMaxMissingItems);
  EXPECT_EQ(list[0], "a");
  EXPECT_EQ(list[1], "b");
  for (std::size_t i = 2; i < list.size(); ++i) ASSERT_EQ(list[i], "") << i;
}

TEST(SettingsStore, ShorterListLeavesTheOldValues) {
  TTempStore temp;
  ASSERT_TRUE(AppIni().WriteStrings("From", {"one", "two", "three"}));
  ASSERT_TRUE(AppIni().WriteStrings("From", {"new"}));
  EXPECT_EQ(AppIni().ReadString("From", "Count", ""), "1");
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "new");
  EXPECT_EQ(AppIni().ReadString("From", "1", ""), "two");
  EXPECT_EQ(AppIni().ReadString("From", "2", ""), "three");
  TStrings list;
  AppIni().ReadStrings("From", list);
  EXPECT_EQ(list, TStrings{"new"});
}

// Writes inside a batch reach the file together when the outermost batch
// ends; a single write outside one reaches it at once.
TEST(SettingsStore, BatchedWritesReachTheFileWhenTheLastBatchEnds) {
  TTempStore temp;
  AppIni().WriteString("Config", "Single", "now");
  EXPECT_NE(temp.FileText().find("Single=now"), std::string::npos);
  {
    const TAppIni::TBatch outer(AppIni());
    {
      const TAppIni::TBatch inner(AppIni());
      AppIni().WriteInteger("Last", "Form1.Left", 10);
      AppIni().WriteStrings("From", {"a@example.org"});
    }
    EXPECT_EQ(temp.FileText().find("Form1.Left"), std::string::npos) << "flushed before the outer batch ended";
    AppIni().WriteInteger("Last", "Form1.Top", 20);
  }
  const std::string text = temp.FileText();
  for (const char* value : {"Form1.Left=10", "Form1.Top=20", "0=a@example.org", "Count=1"})
    EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
}
