/*
 * Tests the check that turns a client's job request into the fields the server stores. A one-time
 * request has parts 0..2 and a periodic one has parts 0..4. The check reads the environment
 * settings, labels, values, periodic settings and dynamic date fields out of these nested arrays,
 * and keeps the request itself as JSON. Any wrong shape must raise ERequestShape, whose text names
 * the part and index, what was expected and what was found; the cases compare these whole
 * messages.
 */
#include "server/JobRequest.h"

#include "tests/server/ServerTestSupport.h"

using halvex::server::CheckJobRequest;
using halvex::server::ERequestShape;
using qv::Variant;

TEST(JobRequest, OneTimeAndPeriodicRequestsAreTakenApart)
{
    const auto once = CheckJobRequest(servertest::SampleRequest(false));
    EXPECT_EQ(once.ProgramCode, "INSP12");
    EXPECT_EQ(once.UserCode, "DS");
    EXPECT_EQ(once.CompanyDb, "QVDB");
    EXPECT_EQ(once.GenerationMode, 2);
    // 0.25 of a day is 06:00, so the sample's start moment is 2026-12-13 06:00.
    EXPECT_DOUBLE_EQ(once.StartAt, qv::EncodeDate(2026, 12, 13) + 0.25);
    EXPECT_EQ(once.OutputTypes, 3);
    EXPECT_FALSE(once.Periodic);
    // The stored JSON is compared by parsing it back and writing it out again. Spacing or number
    // formatting in RequestJson therefore does not matter, only the values.
    EXPECT_EQ(Variant::FromJson(once.RequestJson).ToJson(), servertest::SampleRequest(false).ToJson());

    const auto periodic = CheckJobRequest(servertest::SampleRequest(true));
    EXPECT_TRUE(periodic.Periodic);
    EXPECT_EQ(periodic.DailyTime, "08:05");
    // The cycle and the range are kept as their JSON text, compared here byte for byte.
    EXPECT_EQ(periodic.CycleJson, "[0,\"1\"]");
    EXPECT_EQ(periodic.RangeJson, "[\"20261213\",1,\"10\"]");
    // Only element 0 of the dynamic fields, their count, is checked.
    EXPECT_EQ(Variant::FromJson(periodic.DynamicJson)[0].ToInt(), 1);
}

TEST(JobRequest, AnEnvironmentOfAnotherDeclaredLengthIsAccepted)
{
    // A form without the report layer declares 12 settings; the counts are
    // the request's own.
    Variant r = servertest::SampleRequest();
    Variant& env = r[0];
    // Dropping settings 13 and 14 and setting EnvCount, element 2, to 12 keeps the count and the
    // bound in step. 12 is the least EnvCount that the "too few settings" case allows.
    env.RedimHigh(12);
    env[2] = 12;
    EXPECT_NO_THROW(CheckJobRequest(r));
}

TEST(JobRequest, WrongShapesAreDescribedByPartIndexExpectedAndFound)
{
    struct Case
    {
        const char* name;
        bool periodic;
        std::function<void(Variant&)> change;
        const char* description;
    };
    // The messages use each part's own name. In "environment from 0", the sample's fourteen
    // settings rebuilt from index 0 give bounds 0..13. In "OptionCount says 8", the sample's seven
    // labels fall one short of the 1..8 that the count demands.
    const Case cases[] = {
        {"not an array", false, [](Variant& r) { r = "job"; },
         "request: expected an array 0..2 (one-time job) or 0..4 (periodic job), found the string "
         "\"job\""},
        {"high bound 3", false, [](Variant& r) { r.RedimHigh(3); },
         "request: expected an array 0..2 (one-time job) or 0..4 (periodic job), found an array "
         "0..3"},
        {"environment from 0", false, [](Variant& r) { r[0] = Variant::ArrayOf(r[0].Elements()); },
         "request[0]: expected an array from 1, found an array 0..13"},
        {"start moment as text", false, [](Variant& r) { r[0][11] = "2026/12/13"; },
         "sEnvSetting[11]: expected a date-time, found the string \"2026/12/13\""},
        {"EnvCount not the bound", false, [](Variant& r) { r[0][2] = 9; },
         "sEnvSetting[2]: expected EnvCount equal to the high bound 14, found an integer (9)"},
        {"EnvCount as text", false, [](Variant& r) { r[0][2] = "14"; },
         "sEnvSetting[2]: expected an integer, found the string \"14\""},
        {"generation mode 3", false, [](Variant& r) { r[0][10] = 3; },
         "sEnvSetting[10]: expected a generation mode 0, 1 or 2, found an integer (3)"},
        // The program code names the report library the runner loads.
        {"program code as an absolute path", false, [](Variant& r) { r[0][1] = "/tmp/x/EVIL"; },
         "sEnvSetting[1]: expected a program code (6 to 16 letters and digits), found the string "
         "\"/tmp/x/EVIL\""},
        {"program code leaving its folder", false,
         [](Variant& r) { r[0][1] = "../reports/20261213000001/X"; },
         "sEnvSetting[1]: expected a program code (6 to 16 letters and digits), found the string "
         "\"../reports/20261213000001/X\""},
        {"program code with a dot", false, [](Variant& r) { r[0][1] = "INSP12.x"; },
         "sEnvSetting[1]: expected a program code (6 to 16 letters and digits), found the string "
         "\"INSP12.x\""},
        {"program code too short", false, [](Variant& r) { r[0][1] = "INSP"; },
         "sEnvSetting[1]: expected a program code (6 to 16 letters and digits), found the string "
         "\"INSP\""},
        {"program code empty", false, [](Variant& r) { r[0][1] = ""; },
         "sEnvSetting[1]: expected a program code (6 to 16 letters and digits), found the string "
         "\"\""},
        {"output types 8", false, [](Variant& r) { r[0][13] = 8; },
         "sEnvSetting[13]: expected output types 0..7 (1 file, 2 web page, 4 print), found an "
         "integer (8)"},
        {"too few settings", false, [](Variant& r) { r[0].RedimHigh(9); },
         "request[0]: expected an array 1..EnvCount with EnvCount of at least 12, found an array "
         "1..9"},
        {"OptionCount says 8", false, [](Variant& r) { r[0][3] = 8; },
         "request[1] (sOption): expected an array 1..8, found an array 1..7"},
        {"label of one element", false, [](Variant& r) { r[1][3] = Variant::ArrayOf({"x"}); },
         "sOption[3]: expected an array 0..1, found an array 0..0"},
        {"label name not a string", false, [](Variant& r) { r[1][2][1] = 5; },
         "sOption[2][1]: expected a string, found an integer (5)"},
        {"value left empty", false, [](Variant& r) { r[2][5] = Variant(); },
         "sOptionInf[5]: expected a value, found nothing (empty)"},
        {"values one short", false, [](Variant& r) { r[2].RedimHigh(6); },
         "request[2] (sOptionInf): expected an array 1..7, found an array 1..6"},
        {"periodic flag N", true, [](Variant& r) { r[3][0] = "N"; },
         "periodic settings[0]: expected \"Y\", found the string \"N\""},
        {"daily time 24:00", true, [](Variant& r) { r[3][1] = "24:00"; },
         "periodic settings[1]: expected a time as HH:MM, found the string \"24:00\""},
        {"cycle kind 4", true, [](Variant& r) { r[3][2][0] = 4; },
         "periodic settings[2][0]: expected a cycle kind 0..3, found an integer (4)"},
        {"range start not a date", true, [](Variant& r) { r[3][3][0] = "2026-12-13"; },
         "cycle range[0]: expected a date as YYYYMMDD, found the string \"2026-12-13\""},
        {"range without its count", true, [](Variant& r) { r[3][3].RedimHigh(1); },
         "periodic settings[3]: expected an array 0..2 for an end, found an array 0..1"},
        {"dynamic count wrong", true, [](Variant& r) { r[4][0] = 2; },
         "dynamic date fields[0]: expected the number of entries (1), found an integer (2)"},
        {"dynamic entry not text", true, [](Variant& r) { r[4][1] = 7; },
         "dynamic date fields[1]: expected a string, found an integer (7)"},
    };
    // Each case starts from a fresh sample, one-time or periodic as the case says, and changes one
    // thing. A request that passes the check fails the case. Any exception other than
    // ERequestShape escapes and fails the test.
    for (const Case& c : cases) {
        Variant request = servertest::SampleRequest(c.periodic);
        c.change(request);
        try {
            CheckJobRequest(request);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ERequestShape& e) {
            EXPECT_EQ(std::string(e.what()), c.description) << c.name;
        }
    }
}
