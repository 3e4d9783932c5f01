/*
 * Runs the HTTP client against TLS servers on this machine and checks which connections it
 * accepts, which redirects it follows and how often its certificate check runs. One fixture owns a
 * self-signed certificate, an https server that presents it, a plain http server and a client. A
 * test that wants the connection to pass names the certificate's PEM file in the request's caFile,
 * and drains each request before reading its result. Server handlers run on other threads than the
 * test body, so what they record is atomic or guarded by a mutex. The HTTP/2 test puts nginx in
 * place of the in-process server, with the same certificate and key files.
 */
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>

#include "LoopbackServer.h"
#include "tests/support/NginxProcess.h"

namespace {

namespace fs = std::filesystem;
using platform::WebRequestOptions;
using platform::WebRequestResult;

// A self-signed certificate for 127.0.0.1, made fresh for the test run.
struct TestCertificate {
    // Key and certificate are owned here and released in the destructor. The fixture passes the
    // raw pointers to the https server, and a copy of this struct would release them twice, so it
    // has to stay a single object.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    fs::path pemPath;
    fs::path keyPath;
    // The certificate in binary form, for comparing byte for byte with what a request's
    // onCertificate callback receives.
    std::string der;

    TestCertificate() {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        // The version field counts from zero: 2 stands for X.509 v3, the version that allows the
        // extensions added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets are in seconds from now. The window opens an hour in the past, so the
        // certificate is already valid at the first handshake.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        // This pointer belongs to the certificate, so editing it edits the subject in place and it
        // must not be freed.
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject makes the certificate self-signed, which lets its own PEM file
        // serve as the CA file.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // A client that connects to an IP address matches it against the IP entry of the
        // alternative names; the basic constraint marks the certificate as an issuer.
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            // Position -1 appends. The certificate stores its own copy, so the extension is freed
            // right after.
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Signing has to come last: the signature covers every field and extension set above, and
        // a later change would invalidate it.
        X509_sign(cert, key, EVP_sha256());

        // The process id keeps test processes that run side by side from overwriting each other's
        // files.
        pemPath = fs::temp_directory_path() / ("rz_http_tls_" + std::to_string(::getpid()) + ".pem");
        std::FILE* f = std::fopen(pemPath.c_str(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        keyPath = fs::temp_directory_path() / ("rz_http_tls_" + std::to_string(::getpid()) + ".key");
        f = std::fopen(keyPath.c_str(), "w");
        // With no cipher given the key is written unencrypted, so a server can load it without a
        // passphrase.
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        unsigned char* out = nullptr;
        // Given a null output pointer, OpenSSL allocates the buffer itself and returns its length;
        // that buffer must go back through OPENSSL_free.
        int n = i2d_X509(cert, &out);
        der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
        OPENSSL_free(out);
    }
    ~TestCertificate() {
        fs::remove(pemPath);
        fs::remove(keyPath);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// Members are built in the order declared, so the certificate exists before the https server takes
// its pointers, and the client, declared last, is destroyed before the servers. Googletest builds
// a new fixture for each test, so hits and ports start empty.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server->Get("/secure", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
        // The target address is worked out when a request arrives, not here, because the plain
        // server starts only at the end of SetUp.
        server->Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain.Url("http", "/plain"));
        });
        server->Get("/to-secure", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("https", "/secure"));
        });
        // A TCP connection keeps one client port for its whole life, so the size of the set tells
        // how many connections carried these requests.
        server->Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            clientPorts.insert(req.remote_port);
            res.set_content("port", "text/plain");
        });
        // A low limit would let the server close a kept connection between requests, which would
        // show up as a second port.
        server->set_keep_alive_max_count(100000);
        plain->Get("/plain", [this](const httplib::Request&, httplib::Response& res) {
            ++plainHits;
            res.set_content("plain", "text/plain");
        });
        server.Start();
        plain.Start();
    }
    TestCertificate certificate;
    rztest::Loopback<httplib::SSLServer> server{std::make_unique<httplib::SSLServer>(certificate.cert, certificate.key)};
    rztest::Loopback<httplib::Server> plain{std::make_unique<httplib::Server>()};
    std::atomic<int> plainHits{0};
    std::mutex mutex;
    std::set<int> clientPorts;  // one per connection the server saw
    platform::HttpClient client;
};

// A server reached over https cannot send the client down to plain http; https to https is followed.
TEST_F(HttpsTest, RedirectsFromHttpsNeverLeadToPlainHttp) {
    WebRequestOptions o;
    // With the certificate accepted, the first hop succeeds and the result turns on the redirect
    // alone.
    o.caFile = certificate.pemPath.string();
    o.url = server.Url("https", "/to-plain");
    auto down = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *down));
    EXPECT_NE(down->State(), WebRequestResult::Success);
    EXPECT_NE(down->Body(), "plain");
    // The handler's counter shows that the plain server was not even asked, which the client's
    // state could not prove.
    EXPECT_EQ(plainHits.load(), 0);

    o.url = server.Url("https", "/to-secure");
    auto across = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *across));
    EXPECT_EQ(across->State(), WebRequestResult::Success) << across->ErrorMessage();
    EXPECT_EQ(across->Body(), "secret");
}

// No caFile is given, so nothing vouches for the self-signed certificate and the request has to
// fail before any content arrives.
TEST_F(HttpsTest, AnUntrustedCertificateIsRefused) {
    auto r = client.Get(server.Url("https", "/secure"), 5);
    ASSERT_TRUE(rztest::Drain(client, *r));
    EXPECT_EQ(r->State(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(r->Body().empty());
}

// One options object is changed step by step through four requests: CA file alone, an accepting
// check, a refusing check, then an accepting check without the CA file.
TEST_F(HttpsTest, ATrustedCertificatePassesAndTheCheckCanOnlyRefuseFurther) {
    WebRequestOptions o;
    o.url = server.Url("https", "/secure");
    o.caFile = certificate.pemPath.string();
    auto trusted = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *trusted));
    EXPECT_EQ(trusted->State(), WebRequestResult::Success) << trusted->ErrorMessage();
    EXPECT_EQ(trusted->Body(), "secret");

    std::string seen;
    // The bytes are copied out because they are compared after the callback has returned.
    o.onCertificate = [&](std::span<const std::byte> der) {
        seen.assign(reinterpret_cast<const char*>(der.data()), der.size());
        return true;
    };
    auto checked = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *checked));
    EXPECT_EQ(checked->State(), WebRequestResult::Success) << checked->ErrorMessage();
    EXPECT_EQ(seen, certificate.der);

    o.onCertificate = [](std::span<const std::byte>) { return false; };
    auto refused = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *refused));
    EXPECT_EQ(refused->State(), WebRequestResult::ConnectionError);
    EXPECT_NE(refused->ErrorMessage().find("certificate"), std::string::npos) << refused->ErrorMessage();
    EXPECT_TRUE(refused->Body().empty());

    // A check that would accept anything cannot rescue a certificate the standard checks reject.
    int calls = 0;
    o.caFile.clear();
    // The count must stay at zero: the standard checks fail first, so the callback is not reached.
    o.onCertificate = [&](std::span<const std::byte>) { ++calls; return true; };
    auto untrusted = client.Send(o);
    ASSERT_TRUE(rztest::Drain(client, *untrusted));
    EXPECT_EQ(untrusted->State(), WebRequestResult::ConnectionError);
    EXPECT_EQ(calls, 0);
}

// A kept connection is checked again by every request sent on it: the check accepts each request on
// its own, and a request whose check refuses is not sent, even on a connection an earlier one accepted.
TEST_F(HttpsTest, EveryRequestOnAKeptConnectionPassesTheCheckAgain) {
    platform::HttpClientSettings settings;
    settings.keepAliveByDefault = true;
    platform::HttpClient keeping(settings);
    int calls = 0;
    bool refuse = false;
    WebRequestOptions o;
    o.url = server.Url("https", "/port");
    o.caFile = certificate.pemPath.string();
    o.onCertificate = [&](std::span<const std::byte> der) {
        ++calls;
        // Comparing the whole certificate on each call shows that a reused connection still hands
        // it over in full.
        return !refuse && std::string(reinterpret_cast<const char*>(der.data()), der.size()) == certificate.der;
    };
    for (int i = 0; i < 5; ++i) {
        auto r = keeping.Send(o);
        ASSERT_TRUE(rztest::Drain(keeping, *r));
        ASSERT_EQ(r->State(), WebRequestResult::Success) << r->ErrorMessage();
    }
    EXPECT_EQ(calls, 5);
    refuse = true;
    auto refused = keeping.Send(o);
    ASSERT_TRUE(rztest::Drain(keeping, *refused));
    EXPECT_EQ(refused->State(), WebRequestResult::ConnectionError);
    EXPECT_NE(refused->ErrorMessage().find("certificate"), std::string::npos) << refused->ErrorMessage();
    EXPECT_EQ(calls, 6);
    // The /port handler fills the set on a server thread, so it is read under the same lock.
    std::lock_guard lock(mutex);
    EXPECT_EQ(clientPorts.size(), 1u) << "the five accepted requests and the refused one share a connection";
}

// Where the https server offers HTTP/2, requests sent together go over one connection, each still
// passing the certificate check.
TEST_F(HttpsTest, RequestsSentTogetherToAnHttp2ServerShareOneConnection) {
    if (!rztest::NginxProcess::Installed()) GTEST_SKIP() << "no nginx to speak HTTP/2";
    const fs::path dir = fs::temp_directory_path() / ("rz_http_h2_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "root");
    constexpr int kRequests = 20;
    // Each body carries its index, f7 holding "file 7", so answers swapped between requests on the
    // shared connection would show.
    for (int i = 0; i < kRequests; ++i) std::ofstream(dir / "root" / ("f" + std::to_string(i))) << "file " << i;
    rztest::NginxProcess::Options served;
    served.root = dir / "root";
    served.dir = dir / "nginx";
    served.certificateFile = certificate.pemPath;
    served.keyFile = certificate.keyPath;
    rztest::NginxProcess nginx(served);
    ASSERT_TRUE(nginx.Running());

    std::atomic<int> checks{0};
    {
        platform::HttpClientSettings settings;
        settings.keepAliveByDefault = true;
        platform::HttpClient keeping(settings);  // gone before nginx stops, so it holds no connection
        std::vector<std::shared_ptr<platform::WebRequest>> requests;
        for (int i = 0; i < kRequests; ++i) {
            WebRequestOptions o;
            o.url = nginx.Url() + "/f" + std::to_string(i);
            o.caFile = certificate.pemPath.string();
            // The increment yields at least 1, so the callback counts and accepts in one
            // expression. The counter lives outside the block and so outlives the client.
            o.onCertificate = [&](std::span<const std::byte>) { return ++checks > 0; };
            // All requests are sent before the first is drained, which is what gives them the
            // chance to share a connection.
            requests.push_back(keeping.Send(o));
        }
        for (int i = 0; i < kRequests; ++i) {
            ASSERT_TRUE(rztest::Drain(keeping, *requests[i]));
            ASSERT_EQ(requests[i]->State(), WebRequestResult::Success) << requests[i]->ErrorMessage();
            EXPECT_EQ(requests[i]->Body(), "file " + std::to_string(i));
        }
    }
    EXPECT_EQ(checks.load(), kRequests);
    nginx.Stop();
    const auto log = nginx.AccessLog();
    ASSERT_EQ(log.size(), static_cast<std::size_t>(kRequests));
    std::set<std::string> connections;
    for (const auto& line : log) {
        // The text before the first space stands for the connection, so twenty lines that begin
        // alike leave one element in the set.
        connections.insert(line.substr(0, line.find(' ')));
        EXPECT_NE(line.find(" HTTP/2.0 "), std::string::npos) << line;
    }
    EXPECT_EQ(connections.size(), 1u);
    fs::remove_all(dir);
}

}  // namespace
