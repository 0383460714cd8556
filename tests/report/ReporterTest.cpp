// Problem reports: the record a report becomes, its posting to the configured cloud with the
// log lines and the completion on the main thread, and failure without retry.

#include "app/ProblemReports.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "report/MachineDetails.h"
#include "report/PageAddress.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

const ReportingMachine kMachine{"OptiPlex 7090", "0.1.0 (1)", "Debian GNU/Linux 12 (bookworm)"};

Report prepared(ReportType type, const std::string& address, const std::string& comment) {
    auto report = prepareReport(type, address, comment, kMachine);
    EXPECT_TRUE(report) << (report ? "" : report.error().message);
    return report ? *report : Report{};
}

std::vector<std::string> keys(const CloudRecord& record) { return record.allKeys(); }

std::string text(const CloudRecord& record, const std::string& key) {
    const RecordValue* value = record.object(key);
    return value != nullptr && std::holds_alternative<std::string>(*value) ? std::get<std::string>(*value) : "<none>";
}

struct Posting {
    std::optional<bool> saved;
    std::optional<CloudError> error;
    std::thread::id thread;
};

Posting post(const Report& report) {
    Posting posting;
    Reporter::post(report, [&posting](bool saved, const std::optional<CloudError>& error) {
        posting.saved = saved;
        posting.error = error;
        posting.thread = std::this_thread::get_id();
    });
    EXPECT_FALSE(posting.saved.has_value()) << "the completion never runs inside post";
    EXPECT_TRUE(runMainLoopUntil([&] { return posting.saved.has_value(); }, 60s));
    return posting;
}

std::size_t countStartingWith(const LogCapture& log, const std::string& prefix) {
    std::size_t count = 0;
    for (const auto& line : log.lines()) {
        count += line.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(ReportRecord, CarriesTheFormsValuesAsTextAndNoCommentWhenThereIsNone) {
    const Report bare = prepared(ReportType::emptySpace, "  example.com/search?q=blocker&page=2#results \n", " \n\t");
    EXPECT_EQ(bare.url, "https://example.com/search?q=blocker&page=2#results");
    EXPECT_FALSE(bare.comment.has_value());
    const CloudRecord record = reportRecord(bare);
    EXPECT_EQ(record.recordType(), "Report");
    EXPECT_EQ(keys(record), (std::vector<std::string>{"type", "url", "device", "appVersion", "osVersion"}));
    EXPECT_EQ(text(record, "type"), "emptySpace");
    EXPECT_EQ(text(record, "url"), "https://example.com/search?q=blocker&page=2#results");
    EXPECT_EQ(text(record, "device"), "OptiPlex 7090");
    EXPECT_EQ(text(record, "appVersion"), "0.1.0 (1)");
    EXPECT_EQ(text(record, "osVersion"), "Debian GNU/Linux 12 (bookworm)");

    const Report commented = prepared(ReportType::otherProblem, "http://shop.example:8080/a?b=%2F&c", "\n Slow.\n");
    EXPECT_EQ(commented.comment, std::optional<std::string>("Slow."));
    const CloudRecord second = reportRecord(commented);
    EXPECT_EQ(keys(second), (std::vector<std::string>{"type", "url", "comment", "device", "appVersion", "osVersion"}));
    EXPECT_EQ(text(second, "url"), "http://shop.example:8080/a?b=%2F&c");
    EXPECT_EQ(text(second, "comment"), "Slow.");
    // Every report is a new record.
    EXPECT_NE(record.recordID().recordName, second.recordID().recordName);

    EXPECT_EQ(description(commented),
              "Report(type: otherProblem, url: http://shop.example:8080/a?b=%2F&c, comment: \"Slow.\", device: "
              "\"OptiPlex 7090\", appVersion: \"0.1.0 (1)\", osVersion: \"Debian GNU/Linux 12 (bookworm)\")");
}

TEST(ReportRecord, OnlyWebAddressesOfAPageAreAccepted) {
    EXPECT_EQ(absolutePageAddress("Example.com/a b?q=x y"), "https://Example.com/a%20b?q=x%20y");
    EXPECT_EQ(absolutePageAddress("HTTPS://example.com"), "https://example.com");
    EXPECT_EQ(absolutePageAddress("localhost:8080/admin?x=1"), "https://localhost:8080/admin?x=1");
    EXPECT_EQ(absolutePageAddress("https://例え.jp/パス?q=é"), "https://xn--r8jz45g.jp/%E3%83%91%E3%82%B9?q=%C3%A9");
    for (const char* refused : {"", "   ", "ftp://example.com/file", "file:///etc/passwd", "https://", "https:///path",
                                "https://exa mple.com/", "https://example.com:99999/", "javascript:alert(1)",
                                "https://bad\xff.example/", "mailto:someone@example.com"}) {
        EXPECT_EQ(absolutePageAddress(refused), std::nullopt) << refused;
    }
    auto refused = prepareReport(ReportType::brokenSite, "mailto:someone@example.com", "", kMachine);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ServiceErrorCode::InvalidAddress);
    auto notText = prepareReport(ReportType::brokenSite, "example.com", "bad \xc3", kMachine);
    ASSERT_FALSE(notText);
    EXPECT_EQ(notText.error().code, ServiceErrorCode::InvalidText);
}

TEST(ReportMachine, TheFirmwaresProductNameNamesTheDeviceUnlessItIsAPlaceholder) {
    TempHome home;
    EXPECT_EQ(deviceNameFromProductName(std::string("  ThinkPad X1 Carbon Gen 9\n")), "ThinkPad X1 Carbon Gen 9");
    for (const char* placeholder : {"To Be Filled By O.E.M.", "System Product Name", "Default string", " \n", ""}) {
        EXPECT_EQ(deviceNameFromProductName(std::string(placeholder)), "Linux computer") << placeholder;
    }
    EXPECT_EQ(deviceNameFromProductName(std::nullopt), "Linux computer");
    writeText(home.home() / "product_name", "OptiPlex 7090\n");
    EXPECT_EQ(deviceName(home.home() / "product_name"), "OptiPlex 7090");
    EXPECT_EQ(deviceName(home.home() / "missing"), "Linux computer");
    EXPECT_FALSE(operatingSystemVersion().empty());
}

TEST(Reporter, PostsOneRecordToThePublicDatabaseAndAnswersOnTheMainThread) {
    TempHome home;
    const std::string cloud = "sqlite:" + (home.home() / "Cloud").string();
    ::setenv("ORVANE_CLOUD", cloud.c_str(), 1);
    const Report report = prepared(ReportType::somethingNotBlocked, "https://example.com/news?id=7", "An ad is left.");

    LogCapture log;
    const Posting posting = post(report);
    EXPECT_EQ(posting.saved, std::optional<bool>(true));
    EXPECT_FALSE(posting.error.has_value());
    EXPECT_EQ(posting.thread, std::this_thread::get_id());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Posting report " + description(report),
                                                     "Successfuly posted report."}));

    post(report);
    auto posted = postedReports(cloud);
    ASSERT_TRUE(std::holds_alternative<std::vector<PostedReport>>(posted));
    const auto& reports = std::get<std::vector<PostedReport>>(posted);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].recordName, reports[1].recordName);
    EXPECT_EQ(reports[0].values, (std::vector<std::pair<std::string, std::string>>{
                                     {"type", "somethingNotBlocked"},
                                     {"url", "https://example.com/news?id=7"},
                                     {"comment", "An ad is left."},
                                     {"device", kMachine.device},
                                     {"appVersion", kMachine.appVersion},
                                     {"osVersion", kMachine.osVersion}}));
    // Reports are not the user's synced records.
    EXPECT_FALSE(std::filesystem::exists(home.home() / "Cloud" / "iCloud.larkmoor.Blocker.sqlite"));
}

TEST(Reporter, WithoutAReachableCloudTheCompletionFailsOnceAndNothingIsKept) {
    TempHome home;
    const Report report = prepared(ReportType::brokenSite, "https://example.com/", "");
    // No account, and a server that is not there.
    for (const std::string cloud : {"none", "postgresql://nobody:secret@127.0.0.1:1/orvane"}) {
        ::setenv("ORVANE_CLOUD", cloud.c_str(), 1);
        LogCapture log;
        const Posting posting = post(report);
        EXPECT_EQ(posting.saved, std::optional<bool>(false)) << cloud;
        ASSERT_TRUE(posting.error.has_value()) << cloud;
        EXPECT_EQ(posting.error->code,
                  cloud == "none" ? CloudErrorCode::notAuthenticated : CloudErrorCode::networkFailure);
        EXPECT_EQ(posting.thread, std::this_thread::get_id());
        // Tried once: no second attempt follows.
        runMainLoopUntil([] { return false; }, 300ms);
        EXPECT_EQ(countStartingWith(log, "Posting report "), 1u) << cloud;
        EXPECT_EQ(countStartingWith(log, "Error reporting: "), 1u) << cloud;
        EXPECT_EQ(countStartingWith(log, "Successfuly posted report."), 0u);
    }
    // Nothing was queued for later: the home holds no report anywhere.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.home())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(readText(entry.path()).find("example.com"), std::string::npos) << entry.path();
        }
    }
}
