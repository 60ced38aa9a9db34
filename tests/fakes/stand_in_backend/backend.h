#pragma once
// The stand-in backend's state and answers. See main.cpp for the script.

#include "support/test_http_server.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace stand_in {

using Json = nlohmann::ordered_json;
using testing_support::TestHttpRequest;
using testing_support::TestHttpResponse;

class Backend {
public:
    explicit Backend(Json script);

    // The origins' base addresses, known once the servers listen.
    std::map<std::string, QString> origins;

    // Answers one request that arrived at `origin` ("http", "https", "other").
    TestHttpResponse handle(const TestHttpRequest &request, const std::string &origin);

private:
    TestHttpResponse control(const TestHttpRequest &request);
    void record(const TestHttpRequest &request, const std::string &origin);
    void recordLine(const Json &line);
    std::optional<TestHttpResponse> fault(const TestHttpRequest &request);
    std::optional<TestHttpResponse> document(const TestHttpRequest &request);
    TestHttpResponse api(const TestHttpRequest &request);

    Json *accountByAuthorization(const TestHttpRequest &request);
    Json *accountByEmail(const std::string &email);
    Json *accountBySubscriptionToken(const std::string &token);
    std::int64_t now() const;
    std::string newCode(int digits);

    Json _state;
    std::ofstream _record;
    std::int64_t _counter = 0;
};

} // namespace stand_in
