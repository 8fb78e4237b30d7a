#include "http/http_client.h"

#include "standin_server.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace velmora {
namespace {

    using namespace std::chrono_literals;

    class HttpClientTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            server_.http().Get(
                "/status/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
                    response.status = std::stoi(request.matches[1]);
                    response.set_content("body of " + request.matches[1].str(), "text/plain");
                });
            server_.http().Get("/chinese", [](const httplib::Request&, httplib::Response& response) {
                response.set_content("需要通过Swarm审核", "application/json");
            });
            server_.http().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(request.body, "application/json");
            });
            server_.http().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
                server_.sleepUnlessStopping(30s);
                response.set_content("late", "text/plain");
            });
            server_.start();
        }

        http::Request request(const std::string& path) const
        {
            return http::Request { server_.baseUrl() + path, {}, {}, {} };
        }

        standin::StandInServer server_;
    };

    TEST_F(HttpClientTest, StatusCodesAndBodiesComeBackAsSent)
    {
        for (int status : { 200, 201, 400, 401, 404, 500, 503 }) {
            const auto response = http::get(request("/status/" + std::to_string(status)));
            EXPECT_EQ(response.status_code, status);
            EXPECT_EQ(response.text, "body of " + std::to_string(status));
            EXPECT_TRUE(response.error.empty()) << response.error;
        }
        EXPECT_EQ(http::get(request("/chinese")).text, "需要通过Swarm审核");
    }

    TEST_F(HttpClientTest, PostSendsBodyHeadersAndBasicAuth)
    {
        auto post = request("/echo?change[]=5");
        post.headers = { { "Content-Type", "application/json" } };
        post.auth = http::BasicAuth { "swarm", "0123456789ABCDEF0123456789ABCDEF" };
        post.body = R"({"change":1234,"description":"描述","reviewers":[]})";
        const auto response = http::post(post);
        ASSERT_EQ(response.status_code, 200);
        EXPECT_EQ(response.text, post.body);

        const auto recorded = server_.requests().back();
        EXPECT_EQ(recorded.method, "POST");
        EXPECT_EQ(recorded.target, "/echo?change[]=5");
        EXPECT_EQ(recorded.body, post.body);
        EXPECT_EQ(recorded.header("Content-Type"), "application/json");
        // base64("swarm:0123456789ABCDEF0123456789ABCDEF")
        EXPECT_EQ(
            recorded.header("Authorization"), "Basic c3dhcm06MDEyMzQ1Njc4OUFCQ0RFRjAxMjM0NTY3ODlBQkNERUY=");
    }

    TEST_F(HttpClientTest, GetSendsNoBodyAndNoAuthUnlessAsked)
    {
        ASSERT_EQ(http::get(request("/chinese")).status_code, 200);
        const auto recorded = server_.requests().back();
        EXPECT_EQ(recorded.method, "GET");
        EXPECT_TRUE(recorded.header("Authorization").empty());
        EXPECT_TRUE(recorded.body.empty());
    }

    TEST_F(HttpClientTest, RefusedConnectionHasStatusZeroAndAnError)
    {
        standin::StandInServer closed;
        const int port = closed.start();
        closed.stop();
        const auto response
            = http::get(http::Request { "http://127.0.0.1:" + std::to_string(port) + "/", {}, {}, {} });
        EXPECT_EQ(response.status_code, 0);
        EXPECT_FALSE(response.error.empty());
        EXPECT_TRUE(response.text.empty());
    }

    TEST_F(HttpClientTest, ServerThatNeverAnswersIsBounded)
    {
        auto hang = request("/hang");
        hang.total_timeout = 300ms;
        const auto started = std::chrono::steady_clock::now();
        const auto response = http::get(hang);
        EXPECT_EQ(response.status_code, 0);
        EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }

    // Once interrupted, a request that waits on a silent server ends within about a second and
    // every later one fails at once: in a child process, since there is no way back.
    TEST_F(HttpClientTest, InterruptEndsRunningAndLaterRequests)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                std::thread trigger([] {
                    std::this_thread::sleep_for(200ms);
                    http::interruptRequests();
                });
                const auto started = std::chrono::steady_clock::now();
                const auto waiting = http::get(request("/hang"));
                trigger.join();
                const auto later = http::get(request("/chinese"));
                const bool ended = waiting.status_code == 0 && later.status_code == 0
                    && waiting.error == "The request was stopped: the program is ending."
                    && later.error == waiting.error && std::chrono::steady_clock::now() - started < 10s;
                std::_Exit(ended ? 3 : 4);
            },
            ::testing::ExitedWithCode(3), "");
    }

} // namespace
} // namespace velmora
