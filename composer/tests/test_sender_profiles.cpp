/*
 * Tests how a sender's organization, reply address and signature are remembered by address and
 * brought back, using a plain struct for the fields so that no window is needed. A test fills the
 * fields and calls RememberSender, which puts the address at the head of the history and updates
 * the entries, then overwrites the fields and calls RestoreSender. An entry is one text of the
 * form kind:address=value, with O, R and S as the kinds. The last two tests also pass through
 * AppIni() and create a TTempStore first.
 */
#include <gtest/gtest.h>

#include "tests/kit/TempStore.h"
#include "composer/SenderProfiles.h"

namespace {
// The composer window's sender fields as plain data.
struct TFakeFields : TSenderFields {
  std::string From, Org, Reply, Sig;
  TStrings History;
  // Counts the calls, so a test can tell that restoring a sender also refreshed the commands.
  int CommandStateUpdates = 0;

  std::string FromText() const override { return From; }
  void SetFromText(const std::string& t) override { From = t; }
  TStrings FromHistory() const override { return History; }
  void SetFromHistory(const TStrings& h) override { History = h; }
  std::string Organization() const override { return Org; }
  void SetOrganization(const std::string& t) override { Org = t; }
  std::string ReplyTo() const override { return Reply; }
  void SetReplyTo(const std::string& t) override { Reply = t; }
  std::string Signature() const override { return Sig; }
  void SetSignature(const std::string& t) override { Sig = t; }
  void UpdateCommandState() override { ++CommandStateUpdates; }

  // Sets all four fields. Send with an address alone therefore also empties the other three, which
  // a later restore has to fill.
  void Send(const std::string& from, const std::string& org = "", const std::string& reply = "",
            const std::string& sig = "") {
    From = from;
    Org = org;
    Reply = reply;
    Sig = sig;
  }
  // Changes the address only, as picking one from the history would. The other fields still show
  // the previous sender until RestoreSender runs.
  void Choose(const std::string& from) { From = from; }
};
}  // namespace

TEST(SenderProfiles, HistoryKeepsTheEightNewest) {
  TFakeFields f;
  TSenderProfiles p;
  // Nine senders are one more than the history holds, so user1 falls off its end.
  for (int i = 1; i <= 9; ++i) {
    f.Send("user" + std::to_string(i) + "@host", "Org " + std::to_string(i));
    RememberSender(f, p);
  }
  EXPECT_EQ(f.History, (TStrings{"user9@host", "user8@host", "user7@host", "user6@host", "user5@host", "user4@host",
                                 "user3@host", "user2@host"}));
  // The dropped address keeps its entry.
  EXPECT_EQ(p.Value("O:user1@host"), "Org 1");
  // One O entry for each of the nine senders. Their reply addresses and signatures were empty and
  // made no entries.
  EXPECT_EQ(p.Entries().size(), 9u);
  // A longer list loaded from the store is cut at the next remember.
  f.History.assign(12, "old@host");
  // The twelve names are made distinct so that none can drop out as a repeat. With the new address
  // there are 13, cut to 8.
  for (int i = 0; i < 12; ++i) f.History[static_cast<std::size_t>(i)] = "old" + std::to_string(i);
  f.Send("new@host");
  RememberSender(f, p);
  EXPECT_EQ(f.History.size(), 8u);
  EXPECT_EQ(f.History.front(), "new@host");
}

TEST(SenderProfiles, SameAddressInOtherCaseMovesToTheTop) {
  TFakeFields f;
  TSenderProfiles p;
  for (const char* a : {"Ann@Host", "bob@host", "cid@host"}) {
    f.Send(a, std::string("Org of ") + a);
    RememberSender(f, p);
  }
  // Before this the history reads cid, bob, Ann. The match ignores case, so Ann@Host moves to the
  // front in its new spelling and the list stays at three.
  f.Send("ANN@host", "New org");
  RememberSender(f, p);
  EXPECT_EQ(f.History, (TStrings{"ANN@host", "cid@host", "bob@host"}));
  EXPECT_EQ(f.From, "ANN@host");
  // The entry is replaced in place, under the new spelling.
  EXPECT_EQ(p.Entries().front(), "O:ANN@host=New org");
  f.Choose("ann@HOST");
  RestoreSender(f, p);
  EXPECT_EQ(f.Org, "New org");
}

TEST(SenderProfiles, EmptyTextsRemoveTheirEntries) {
  TFakeFields f;
  TSenderProfiles p;
  f.Send("a@host", "Org", "reply@host", "sig");
  RememberSender(f, p);
  EXPECT_EQ(p.Entries(), (TStrings{"O:a@host=Org", "R:a@host=reply@host", "S:a@host=sig"}));
  f.Send("a@host", "", "reply@host", "sig");
  RememberSender(f, p);
  EXPECT_EQ(p.Entries(), (TStrings{"R:a@host=reply@host", "S:a@host=sig"}));
  // The stale texts show that a restore also empties a field that has no entry, here the
  // organization.
  f.Send("a@host", "stale", "stale", "stale");
  RestoreSender(f, p);
  EXPECT_EQ(f.Org, "");
  EXPECT_EQ(f.Reply, "reply@host");
  EXPECT_EQ(f.Sig, "sig");
  // An address without entries empties all three.
  f.Send("nobody@host", "x", "y", "z");
  RestoreSender(f, p);
  EXPECT_EQ(f.Org + f.Reply + f.Sig, "");
  // One update for each of the two restores. The two calls of RememberSender add none.
  EXPECT_EQ(f.CommandStateUpdates, 2);
}

TEST(SenderProfiles, AddressesWithEqualsSignsFindOnlyTheirOwnEntries) {
  TFakeFields f;
  TSenderProfiles p;
  // Each would cut another's key short, or look like another's escaped form.
  const std::string addresses[] = {"a", "a=", "a%3D", "a=b@host", "a=b@host=", "a%3Db@host", "=x@host", "a%@host", "a%=@host"};
  for (const auto& a : addresses) {
    f.Send(a, "Org of " + a, "Reply of " + a, "Sig\r\nof " + a);
    RememberSender(f, p);
  }
  // Nine addresses with three entries each make 27. Two addresses sharing a key would give fewer.
  EXPECT_EQ(p.Entries().size(), 3 * std::size(addresses));
  // Restoring starts only after all are remembered, so an entry overwritten by a later address
  // would show here.
  for (const auto& a : addresses) {
    f.Send(a);
    RestoreSender(f, p);
    EXPECT_EQ(f.Org, "Org of " + a);
    EXPECT_EQ(f.Reply, "Reply of " + a);
    EXPECT_EQ(f.Sig, "Sig\r\nof " + a);
  }
  // Addresses without "=" keep the stored form as typed.
  EXPECT_EQ(p.Entries()[0], "O:a=Org of a");
  // Each address has three entries in a row, so index 6 is the O entry of the third. It was typed
  // as a%3D and stays under "O:", while "a=" at index 3 turns into the same text but under "O%:",
  // which keeps the two apart.
  EXPECT_EQ(p.Entries()[6], "O:a%3D=Org of a%3D");
  // Those with it are escaped under a prefix no plain address's key can have.
  EXPECT_EQ(p.Entries()[3], "O%:a%3D=Org of a=");
}

// Written when they change, not only when the window hides: a crash keeps them.
TEST(SenderProfiles, ARememberThatChangesThemWritesThemAtOnce) {
  TTempStore temp;
  TFakeFields f;
  TSenderProfiles p;
  f.Send("a@host", "Org A");
  RememberAndSaveSender(f, p);
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "a@host");
  EXPECT_EQ(AppIni().ReadString("Org", "0", ""), "O:a@host=Org A");
  // The address and so the history are the same as before; the changed organization alone is
  // enough to cause a write.
  f.Send("a@host", "Org B");
  RememberAndSaveSender(f, p);
  EXPECT_EQ(AppIni().ReadString("Org", "0", ""), "O:a@host=Org B");
  // Unchanged: nothing is written (a value put there meanwhile stays).
  AppIni().WriteString("From", "0", "elsewhere@host");
  RememberAndSaveSender(f, p);
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "elsewhere@host");
}

TEST(SenderProfiles, ThroughTheStore) {
  TTempStore temp;
  TFakeFields f;
  TSenderProfiles p;
  LoadSenderProfiles(f, p);
  EXPECT_TRUE(f.History.empty());
  EXPECT_TRUE(p.Entries().empty());

  const std::string sig = "first line\r\nsecond line\r\nthird line";
  f.Send("a@host", "Org A", "", sig);
  RememberSender(f, p);
  f.Send("b@host", "Org B");
  RememberSender(f, p);
  SaveSenderProfiles(f, p);
  // Three entries: organization and signature of a@host, and organization of b@host. Texts that
  // were empty take no place.
  EXPECT_EQ(AppIni().ReadString("Org", "Count", ""), "3");
  EXPECT_EQ(AppIni().ReadString("Org", "1", ""), "S:a@host=" + sig);
  EXPECT_EQ(AppIni().ReadString("From", "0", ""), "b@host");

  TFakeFields g;
  g.From = "typed@host";
  TSenderProfiles q;
  // A second set of fields and profiles starts empty, so what it shows can only come from the
  // store.
  LoadSenderProfiles(g, q);
  EXPECT_EQ(g.From, "typed@host");  // the field's text stays
  EXPECT_EQ(g.History, (TStrings{"b@host", "a@host"}));
  EXPECT_EQ(q.Entries(), p.Entries());
  g.Choose("a@host");
  RestoreSender(g, q);
  EXPECT_EQ(g.Sig, sig);
  EXPECT_EQ(g.Org, "Org A");
}
