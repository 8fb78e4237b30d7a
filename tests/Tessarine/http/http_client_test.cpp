#include "http/http_client.h"

#include "standin_server.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace velmora {
namespace {

    using namespace std::chrono_literals;

    // A request as sent; a reply cut short is no answer; once interrupted, a request that waits
    // on a stalled server ends and every later one fails at once (in a child process, since there
    // is no way back).
    TEST(HttpClient, AsSentNoAnswerWhenCutShortAndInterruptible)
    {
        standin::StandInServer server; // /stalled sends the status line and part of the body
        server.http().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 404;
            response.set_content(request.body, "text/plain");
        });
        server.http().Get("/stalled", [&server](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                100, "text/plain", [&server](size_t offset, size_t, httplib::DataSink& sink) {
                    return offset == 0 ? sink.write("0123456789", 10)
                                       : server.sleepUnlessStopping(30s) && false;
                });
        });
        server.start();

        const http::Request post { server.baseUrl() + "/echo?change[]=5",
            { { "Content-Type", "application/json" } }, http::BasicAuth { "swarm", "0123456789ABCDEF" },
            R"({"change":1234,"description":"描述"})" };
        const auto posted = http::post(post);
        EXPECT_EQ(posted.status_code, 404);
        EXPECT_EQ(posted.text, post.body);
        const auto recorded = server.requests().back();
        EXPECT_EQ(recorded.method + " " + recorded.target, "POST /echo?change[]=5");
        EXPECT_EQ(recorded.header("Content-Type"), "application/json");
        EXPECT_EQ(recorded.header("Authorization"), "Basic c3dhcm06MDEyMzQ1Njc4OUFCQ0RFRg==");

        const auto stalled = http::get({ server.baseUrl() + "/stalled", {}, {}, {}, 10s, 300ms });
        EXPECT_EQ(stalled.status_code, 0);
        EXPECT_NE(stalled.error.find("timed out"), std::string::npos) << stalled.error;

        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(
            {
                server.setObserver([](const standin::RecordedRequest&) { http::interruptRequests(); });
                const auto waiting = http::get({ server.baseUrl() + "/stalled", {}, {}, {} });
                const auto later = http::post({ server.baseUrl() + "/echo", {}, {}, {} });
                const bool none
                    = waiting.status_code + later.status_code == 0 && waiting.error == later.error;
                std::_Exit(none && later.error == "The request was stopped: the program is ending." ? 3 : 4);
            },
            ::testing::ExitedWithCode(3), "");
    }

} // namespace
} // namespace velmora
