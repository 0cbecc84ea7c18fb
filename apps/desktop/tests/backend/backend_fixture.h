#pragma once

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/commands.h"
#include "common/bytes.h"
#include "common/json.h"
#include "common/resolver.h"
#include "common/runtime.h"
#include "platform/sim/keychain_memory.h"
#include "support/fake_backend.h"
#include "support/test_pki.h"
#include "vault/session_cache.h"
#include "vault/vault.h"

namespace corvanta::testing {

// What a command answered: ok with the reply's JSON, or the rejection text.
struct Answered {
  bool ok = false;
  std::string text;
  Json json() const { return Json::parse(text); }
};

// A resolver whose answer can be awaited.
struct AwaitedResolver {
  std::shared_ptr<std::promise<Answered>> promise = std::make_shared<std::promise<Answered>>();
  std::future<Answered> future = promise->get_future();
  Resolver make(CommandError fallback) {
    return Resolver([p = promise](bool ok, std::string text) { p->set_value({ok, std::move(text)}); }, fallback);
  }
  Answered get() {
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
  }
};

// A JSON web token shaped text with the given claims.
inline std::string fake_jwt(const std::string& subject) {
  const std::string claims = R"({"exp":2000000000,"iat":1700000000,"sub":")" + subject + R"("})";
  return base64url_encode(as_bytes(R"({"alg":"HS256"})")) + "." + base64url_encode(as_bytes(claims)) + ".sig";
}

// The runtime, a fake backend and a backend state wired to it, and a vault in memory.
class BackendFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = Runtime::start();
    tls_ = test_ca_database();
    backend_ = make_backend(kTestProjectUrl, tls_);
    vault_ = vault::make_vault(*runtime_, std::make_shared<platform::MemoryKeychain>());
  }

  void TearDown() override {
    backend_.reset();
    runtime_.reset();
    g_object_unref(tls_);
  }

  std::shared_ptr<backend::Backend> make_backend(const std::string& url, GTlsDatabase* tls) {
    const std::string project = R"({"url":")" + url + R"(","publishableKey":"sb_publishable_test"})";
    auto made = backend::new_backend(*runtime_, project, backend::NetworkOverride{fake_.address(), tls});
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return made ? *made : nullptr;
  }

  // Signs a session in: the vault caches the pair and the returned handles stand for it.
  std::pair<std::string, std::string> signed_in(const std::string& bearer, const std::string& refresh) {
    Json session{{"access_token", bearer}, {"refresh_token", refresh}};
    EXPECT_TRUE(vault::wrap_session(*vault_, session));
    return {session["access_token"].get<std::string>(), session["refresh_token"].get<std::string>()};
  }

  // Starts a call on the worker as the dispatcher does.
  std::shared_ptr<AwaitedResolver> start_call(const std::string& id, backend::Request request,
                                              backend::Backend* backend = nullptr) {
    auto awaited = std::make_shared<AwaitedResolver>();
    backend::Backend* target = backend != nullptr ? backend : backend_.get();
    auto resolver = std::make_shared<Resolver>(awaited->make(CommandError::network));
    runtime_->spawn([this, target, id, request = std::move(request), resolver]() mutable {
      backend::rider_call(*target, *vault_, id, std::move(request), std::move(*resolver));
    });
    return awaited;
  }

  Answered call(backend::Request request, const std::string& id = "6f1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a01") {
    return start_call(id, std::move(request))->get();
  }

  FakeBackend fake_;
  std::unique_ptr<Runtime> runtime_;
  GTlsDatabase* tls_ = nullptr;
  std::shared_ptr<backend::Backend> backend_;
  std::shared_ptr<vault::Vault> vault_;
};

inline std::string rejection(CommandError error) { return error_json(error); }

}  // namespace corvanta::testing
