/*
 * Tests a client data set that fetches one provider's record packet from an app server object
 * reached through a socket connection object. Open requires a provider name and a remote server.
 * It then asks the server for the provider's records and refuses packets whose shape is wrong.
 * Once open, the set walks its records, finds a record by the fields of the selected index, and
 * applies edits locally through Edit, Post and Cancel.
 */
#include "platform/core/ClientDataSet.h"
#include "platform/core/SocketConnection.h"

#include <gtest/gtest.h>

using qv::Variant;

namespace {

// Serves one provider's packet, as a server object in this process does.
class PacketServer final : public qv::DispatchObject
{
public:
    // Answers the get-records call only for the provider pvdConSave and returns the same packet
    // every time. Any other provider name throws EOleError, which the data set passes on
    // unchanged.
    explicit PacketServer(Variant packet) : m_packet(std::move(packet))
    {
        AddMethod(qv::kProviderGetRecords, [this](std::vector<Variant>& args) {
            if (args.at(0).ToString() != "pvdConSave")
                throw qv::EOleError("Provider '" + args.at(0).ToString() + "' not found");
            return m_packet;
        });
    }

private:
    Variant m_packet;
};

class ClientDataSetTest : public ::testing::Test
{
protected:
    // Connects the server, names the provider and defines and selects a three-field index, all
    // before any Open call.
    void Serve(Variant packet)
    {
        connection.SetAppServer(std::make_shared<PacketServer>(std::move(packet)));
        data.ProviderName = "pvdConSave";
        data.RemoteServer = &connection;
        data.AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
        data.IndexName = "Index1";
    }
    void ServeSchemes()
    {
        // The first and third records share NCONDITION 甲 and differ only in CREATOR, so a key must
        // use all three index fields to tell them apart.
        Serve(qv::MakeRecordPacket({"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE"},
                                   {{"甲", "DS", "INSP12", "20261201"},
                                    {"乙", "DS", "INSP12", "20261202"},
                                    {"甲", "MK", "INSP12", "20261203"}}));
    }
    qv::TSocketConnection connection;
    qv::TClientDataSet data;
};

} // namespace

TEST_F(ClientDataSetTest, WalksTheProviderRecords)
{
    ServeSchemes();
    data.Open();
    EXPECT_EQ(data.RecordCount(), 3);
    std::vector<std::string> dates;
    for (data.First(); !data.Eof(); data.Next())
        dates.push_back(data.FieldByName("create_date").AsString());
    EXPECT_EQ(dates, (std::vector<std::string>{"20261201", "20261202", "20261203"}));
    data.Close();
    EXPECT_FALSE(data.Active());
    EXPECT_TRUE(data.Eof());
    // After Close, Eof reads true, but RecordCount throws because the set is inactive.
    EXPECT_THROW(data.RecordCount(), qv::EDatabaseError);
}

TEST_F(ClientDataSetTest, FindsByTheIndexKeyAndPostsEditsLocally)
{
    ServeSchemes();
    data.Open();
    ASSERT_TRUE(data.FindKey({"甲", "MK", "INSP12"}));
    // RecNo counts from 1, so the third record is 3.
    EXPECT_EQ(data.RecNo(), 3);
    EXPECT_FALSE(data.FindKey({"丙", "DS", "INSP12"}));
    EXPECT_EQ(data.RecNo(), 3) << "a failed search leaves the cursor";

    ASSERT_TRUE(data.FindKey({"乙", "DS", "INSP12"}));
    // Setting a value outside the edit state throws.
    EXPECT_THROW(data.FieldByName("NCONDITION").SetValue("x"), qv::EDatabaseError) << "not in edit state";
    data.Edit();
    data.FieldByName("NCONDITION").SetAsString("丁");
    EXPECT_EQ(data.FieldByName("NCONDITION").AsString(), "丁");
    data.Post();
    // After Post, the index sees the new key: a search for 丁 succeeds and one for the old 乙 fails.
    EXPECT_TRUE(data.FindKey({"丁", "DS", "INSP12"}));
    EXPECT_FALSE(data.FindKey({"乙", "DS", "INSP12"}));

    data.Edit();
    data.FieldByName("NCONDITION").SetValue("戊");
    data.Cancel();
    // Cancel drops the unposted 戊 and restores the posted value.
    EXPECT_EQ(data.FieldByName("NCONDITION").AsString(), "丁");
}

TEST_F(ClientDataSetTest, RefusesMisuseAndMalformedPackets)
{
    EXPECT_THROW(data.Open(), qv::EDatabaseError) << "no provider";
    data.ProviderName = "pvdConSave";
    EXPECT_THROW(data.Open(), qv::EDatabaseError) << "no remote server";

    Serve(Variant("not a packet"));
    EXPECT_THROW(data.Open(), qv::EDatabaseError);
    // The packet names two fields, but its one row has a single value, so it is refused.
    Serve(Variant::ArrayOf({Variant::ArrayOf({"A", "B"}), Variant::ArrayOf({Variant::ArrayOf({"only one"})})}));
    EXPECT_THROW(data.Open(), qv::EDatabaseError);

    ServeSchemes();
    data.ProviderName = "pvdOther";
    // The server's provider-not-found error arrives as EOleError, not EDatabaseError.
    EXPECT_THROW(data.Open(), qv::EOleError);
    data.ProviderName = "pvdConSave";
    data.Open();
    EXPECT_THROW(data.FieldByName("MISSING"), qv::EDatabaseError);
    data.IndexName = "NoSuchIndex";
    EXPECT_THROW(data.FindKey({"甲"}), qv::EDatabaseError);
}

TEST_F(ClientDataSetTest, AnEmptyProviderIsAtEofAtOnce)
{
    Serve(qv::MakeRecordPacket({"NCONDITION"}, {}));
    data.Open();
    EXPECT_EQ(data.RecordCount(), 0);
    EXPECT_TRUE(data.Eof());
    // An empty set has no current record: RecNo is 0 and reading a field value throws.
    EXPECT_EQ(data.RecNo(), 0);
    EXPECT_THROW(data.FieldByName("NCONDITION").Value(), qv::EDatabaseError);
}
