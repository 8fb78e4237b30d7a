#include "swarm_test_server.h"

#include <stdexcept>

#include <QSignalSpy>

#include <nlohmann/json.hpp>

namespace velmora::testing {
namespace {

    using json = nlohmann::json;
    using Reply = standin::ReviewServer::Reply;

    const std::string kUsers = "GET /api/v9/users?fields=User,FullName";
    const std::string kCheck42 = "GET /api/v9/changes/42/check?type=enforced";
    const std::string kReviews42
        = "GET /api/v9/reviews?fields=id,description,author,state,participants&change[]=42&max=10";
    const std::string kWorkflow = "GET /api/v10/workflows/0?fields=user_exclusions";

    template <typename Call> std::string errorOf(Call call)
    {
        try {
            call();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "(nothing thrown)";
    }

    TEST_F(SwarmServerTest, ConstructionReadsUsersWithDuplicatesAndExactNames)
    {
        auto module = makeModule();
        EXPECT_EQ(targets(), std::vector<std::string> { kUsers });
        EXPECT_EQ(module->getPendingId(), 0);
        const auto users = module->getAllReviewers();
        ASSERT_EQ(users.size(), 3u);
        EXPECT_EQ(users[0].FullName, "Bruno First");
        EXPECT_EQ(users[1].FullName, "Alice 王");
        EXPECT_EQ(users[2].FullName, "Bruno Again");
        EXPECT_EQ(module->getReviewer("bruno").FullName, "Bruno Again");
        EXPECT_TRUE(module->hasReviewer("alice"));
        EXPECT_FALSE(module->hasReviewer("Alice"));
        EXPECT_FALSE(module->hasReviewer(""));
        // Someone the list lacks: the name alone, never garbage.
        EXPECT_EQ(module->getReviewer("zoe").User, "zoe");
        EXPECT_EQ(module->getReviewer("zoe").FullName, "");
        EXPECT_EQ(module->getSwarmReviewState(), "UnCreate");
        EXPECT_EQ(module->getSwarmReviewInfo().id, -1);
    }

    TEST_F(SwarmServerTest, ConstructionFailuresCarryStatusAndBody)
    {
        server_.setRouteReply(Route::Users, Reply { 404, R"({"error":"Not Found"})" });
        EXPECT_EQ(
            errorOf([&] { makeModule(); }), R"(获取服务器Swarm Users数据失败,[404]:{"error":"Not Found"})");
        server_.setRouteReply(Route::Users, Reply { 500, "<h1>内部错误</h1>", "text/html" });
        EXPECT_EQ(errorOf([&] { makeModule(); }), "获取服务器Swarm Users数据失败,[500]:<h1>内部错误</h1>");
        server_.setRouteReply(Route::Users, Reply { 200, R"([{"User":"x"}])" });
        EXPECT_THROW(makeModule(), json::out_of_range);
        server_.clearRouteReply(Route::Users);
        EXPECT_EQ(errorOf([&] { SwarmModule(server_.baseUrl(), "swarm", "WRONG"); }),
            R"(获取服务器Swarm Users数据失败,[401]:{"error":"Unauthorized"})");
        server_.stop();
        // No HTTP answer, so no body: the transport error says why.
        const std::string refused = errorOf([&] { makeModule(); });
        EXPECT_EQ(refused.rfind("获取服务器Swarm Users数据失败,[0]:", 0), 0u) << refused;
        EXPECT_NE(refused.find("Couldn't connect to server"), std::string::npos) << refused;
    }

    TEST_F(SwarmServerTest, EveryRequestSendsJsonTypeAndBasicCredentials)
    {
        addReview(0, 42, "approved"); // id 0 is a review too
        server_.setComments(0, { { 1, "alice", "ok", json::array() } });
        auto module = makeModule();
        module->initialize(42);
        EXPECT_EQ(module->getSwarmComments().size(), 1u);
        module->checkIfMustBeReview();
        module->requestSwarmReview(43, "d", {});
        const auto requests = server_.requests();
        ASSERT_EQ(requests.size(), 6u);
        for (const auto& request : requests) {
            EXPECT_EQ(request.header("Content-Type"), "application/json") << request.target;
            EXPECT_EQ(
                request.header("Authorization"), "Basic c3dhcm06MDEyMzQ1Njc4OUFCQ0RFRjAxMjM0NTY3ODlBQkNERUY=")
                << request.target;
        }
        EXPECT_EQ(targets(),
            (std::vector<std::string> { kUsers, kCheck42, kReviews42, "GET /api/v9/comments?topic=reviews/0",
                kWorkflow, "POST /api/v9/reviews" }));
    }

    TEST_F(SwarmServerTest, InitializeWithoutReviewMakesTwoRequests)
    {
        auto module = makeModule();
        server_.clearRequests();
        module->initialize(42);
        EXPECT_EQ(targets(), (std::vector<std::string> { kCheck42, kReviews42 }));
        EXPECT_EQ(module->getPendingId(), 42);
        EXPECT_EQ(module->getSwarmReviewState(), "UnCreate");
        EXPECT_EQ(module->getSwarmReviewInfo().id, -1);
        EXPECT_TRUE(module->getSwarmReviewInfo().reviewers.empty());
        EXPECT_TRUE(module->getSwarmComments().empty());
    }

    TEST_F(SwarmServerTest, InitializeWithReviewReadsStateReviewersAndComments)
    {
        addReview(7, 42, "needsRevision", { "zoe", "adam" });
        server_.setComments(7,
            { { 9, "alice", "nine", json::array() }, { 10, "zoe", "十", json::array() },
                { 11, "adam", "re", json { { "comment", 9 } } } },
            true);
        auto module = makeModule();
        server_.clearRequests();
        module->initialize(42);
        EXPECT_EQ(targets().size(), 3u);
        EXPECT_EQ(module->getSwarmReviewState(), "NeedRevision");
        const ReviewInfo info = module->getSwarmReviewInfo();
        EXPECT_EQ(info.id, 7);
        EXPECT_EQ(info.reviewers, (std::vector<std::string> { "adam", "bruno", "zoe" }));
        const auto comments = module->getSwarmComments();
        ASSERT_EQ(comments.size(), 2u);
        EXPECT_EQ(comments[0].user + ":" + comments[0].body, "zoe:十");
        EXPECT_EQ(comments[1].user + ":" + comments[1].body, "alice:nine");
    }

    TEST_F(SwarmServerTest, ReviewStatesMapToTheirNames)
    {
        const std::pair<const char*, const char*> rows[]
            = { { "needsReview", "NeedReview" }, { "approved", "Approved" }, { "rejected", "Reject" },
                  { "archived", "Unknow" }, { "", "Unknow" } };
        auto module = makeModule();
        int change = 100;
        for (const auto& [server_state, name] : rows) {
            addReview(change, change, server_state);
            module->initialize(change++);
            EXPECT_EQ(module->getSwarmReviewState(), name) << server_state;
        }
    }

    TEST_F(SwarmServerTest, RefreshWithoutReviewKeepsEarlierComments)
    {
        addReview(7, 42, "needsReview");
        server_.setComments(7, { { 1, "alice", "first", json::array() } });
        auto module = makeModule();
        module->initialize(42);
        server_.setRouteReply(
            Route::Reviews, Reply { 200, R"({"lastSeen":null,"reviews":[],"totalCount":0})" });
        server_.clearRequests();
        module->refresh();
        EXPECT_EQ(targets().size(), 2u);
        EXPECT_EQ(module->getSwarmReviewInfo().id, -1);
        EXPECT_EQ(module->getSwarmReviewState(), "UnCreate");
        ASSERT_EQ(module->getSwarmComments().size(), 1u);
        EXPECT_EQ(module->getSwarmComments()[0].body, "first");
    }

    TEST_F(SwarmServerTest, RefreshFailingMidwayKeepsWhatEarlierRequestsBrought)
    {
        addReview(7, 42, "needsReview");
        server_.setComments(7, { { 1, "alice", "old", json::array() } });
        auto module = makeModule();
        module->initialize(42);
        EXPECT_TRUE(module->checkIfMustBeReview());

        // Check passes now, then the review query breaks: the new verdict stays, the old review too.
        server_.setCheckResult(42, true);
        server_.setRouteReply(Route::Reviews, Reply { 502, "<html>Bad Gateway</html>", "text/html" });
        EXPECT_THROW(module->refresh(), json::parse_error);
        EXPECT_FALSE(module->checkIfMustBeReview());
        EXPECT_EQ(module->getSwarmReviewInfo().id, 7);

        // The comments break: the new review stays, the old comments too.
        server_.setRouteReply(Route::Comments, Reply { 200, R"({"comments":[{"user":"x"}]})" });
        server_.setRouteReply(Route::Reviews,
            Reply { 200, R"({"totalCount":1,"reviews":[{"id":8,"state":"approved","participants":[]}]})" });
        EXPECT_THROW(module->refresh(), json::out_of_range);
        EXPECT_EQ(module->getSwarmReviewState(), "Approved");
        EXPECT_EQ(module->getSwarmReviewInfo().id, 8);
        ASSERT_EQ(module->getSwarmComments().size(), 1u);
        EXPECT_EQ(module->getSwarmComments()[0].body, "old");
    }

    TEST_F(SwarmServerTest, OddParticipantsAndDeadServerThrowCleanly)
    {
        auto module = makeModule();
        server_.setRouteReply(Route::Reviews,
            Reply { 200,
                R"({"totalCount":1,"reviews":[{"id":1,"state":"approved","participants":["a","b"]}]})" });
        EXPECT_THROW(module->getSwarmReviewInfo(42), json::invalid_iterator);
        // An error page is no JSON; a server that is down gives no answer at all.
        server_.setRouteReply(Route::ChangeCheck, Reply { 502, "<html>Bad Gateway</html>" });
        EXPECT_THROW(module->initialize(42), json::parse_error);
        server_.stop();
        for (auto call : std::vector<std::function<void()>> { [&] { module->initialize(42); },
                 [&] { module->checkIfMustBeReview(); }, [&] { module->requestSwarmReview(42, "d", {}); } }) {
            const std::string error = errorOf(call);
            EXPECT_EQ(error.rfind("[SwarmModule]No answer from the review server: ", 0), 0u) << error;
        }
    }

    TEST_F(SwarmServerTest, IsValidRefreshesAndAnswersFromTheCheck)
    {
        auto module = makeModule();
        module->initialize(42);
        server_.clearRequests();
        EXPECT_FALSE(module->isValid(nullptr));
        EXPECT_EQ(targets().size(), 2u);

        QString error = "untouched";
        EXPECT_FALSE(module->isValid(&error));
        EXPECT_EQ(error, QString::fromUtf8("需要通过Swarm审核"));

        addReview(7, 42, "approved");
        error = "untouched";
        EXPECT_TRUE(module->isValid(&error));
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(module->getSwarmReviewState(), "Approved");

        // Passing by the check alone, whatever the review says.
        server_.setCheckResult(42, false);
        EXPECT_FALSE(module->isValid(nullptr));

        server_.setRouteReply(Route::ChangeCheck, Reply { 200, R"({"isValid":"yes"})" });
        error = "untouched";
        EXPECT_THROW(module->isValid(&error), json::type_error);
        EXPECT_EQ(error, "untouched");
    }

    TEST_F(SwarmServerTest, MustBeReviewedUnlessTheApiUserIsExcluded)
    {
        auto module = makeModule();
        module->initialize(42);
        server_.clearRequests();
        EXPECT_TRUE(module->checkIfMustBeReview());
        server_.setUserExclusions({ "Swarm", "swarm2" });
        EXPECT_TRUE(module->checkIfMustBeReview());
        server_.setUserExclusions({ "alice", "swarm" });
        EXPECT_FALSE(module->checkIfMustBeReview());
        EXPECT_EQ(targets(), (std::vector<std::string>(3, kWorkflow)));

        server_.setUserExclusions({});
        addReview(7, 42, "approved");
        EXPECT_TRUE(module->checkIfMustBeReview()); // no refresh in between
        module->refresh();
        EXPECT_FALSE(module->checkIfMustBeReview());

        server_.clearRequests();
        EXPECT_EQ(
            errorOf([&] { module->checkIfSkipSwarmReview(""); }), "[SwarmModule]:user can not be null.");
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_FALSE(SwarmModule(server_.baseUrl(), server_.apiUser(), server_.apiToken())
                         .checkIfSkipSwarmReview("bob"));
    }

    TEST_F(SwarmServerTest, RefreshSlotSignalsOncePerCallAfterTheRefresh)
    {
        auto module = makeModule();
        module->initialize(42);
        QSignalSpy spy(module.get(), &SwarmModule::updateSwarmInfoCompleted);
        int id_seen = 0;
        QObject::connect(module.get(), &SwarmModule::updateSwarmInfoCompleted,
            [&] { id_seen = module->getSwarmReviewInfo().id; });
        addReview(7, 42, "needsReview");
        module->refreshSwarmReviewInfo();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(id_seen, 7);
        module->refreshSwarmReviewInfo();
        EXPECT_EQ(spy.count(), 2);

        server_.setRouteReply(Route::ChangeCheck, Reply { 500, "" });
        EXPECT_THROW(module->refreshSwarmReviewInfo(), json::parse_error);
        EXPECT_EQ(spy.count(), 2);
    }

    TEST_F(SwarmServerTest, CreateReviewSendsTheBodyAndTheReviewAppears)
    {
        auto module = makeModule();
        module->initialize(1234);
        server_.clearRequests();
        module->requestSwarmReview(1234, "", {});
        EXPECT_EQ(targets(), std::vector<std::string> { "POST /api/v9/reviews" });
        EXPECT_EQ(server_.createBodies(),
            std::vector<std::string> { R"({"change":1234,"description":"","reviewers":[]})" });
        EXPECT_EQ(module->getSwarmReviewState(), "UnCreate"); // creating changes no member
        module->refresh();
        EXPECT_EQ(module->getSwarmReviewState(), "NeedReview");
        EXPECT_EQ(module->getSwarmReviewInfo().reviewers, std::vector<std::string> { "swarm" });

        server_.clearRequests();
        module->requestSwarmReview(55, "[BUG]修复", { "bruno", "alice" });
        EXPECT_EQ(server_.createBodies().back(),
            R"({"change":55,"description":"[BUG]修复","reviewers":["bruno","alice"]})");
        const auto created = server_.reviews().back();
        EXPECT_EQ(created.description, "[BUG]修复");
        EXPECT_EQ(created.participants, (std::vector<std::string> { "bruno", "alice" }));
    }

    TEST_F(SwarmServerTest, CreateReviewFailures)
    {
        auto module = makeModule();
        addReview(7, 42, "needsReview");
        EXPECT_EQ(
            errorOf([&] { module->requestSwarmReview(42, "again", {}); }), "create swarm review failed.");
        EXPECT_EQ(errorOf([&] { module->requestSwarmReview(43, "", { "nobody" }); }),
            "create swarm review failed.");

        server_.setRouteReply(Route::CreateReview, Reply { 500, R"({"review":null})" });
        EXPECT_NO_THROW(module->requestSwarmReview(44, "", {}));
        server_.setRouteReply(Route::CreateReview, Reply { 200, R"([{"review":{}}])" });
        EXPECT_EQ(errorOf([&] { module->requestSwarmReview(44, "", {}); }), "create swarm review failed.");
        server_.setRouteReply(Route::CreateReview, Reply { 200, "" });
        EXPECT_THROW(module->requestSwarmReview(44, "", {}), json::parse_error);

        server_.clearRequests();
        EXPECT_THROW(module->requestSwarmReview(44, "\xc3\x28", {}), json::type_error);
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_EQ(server_.createBodies().size(), 5u); // the five above, nothing more
    }

} // namespace
} // namespace velmora::testing
