/*
 * Checks the password of a directory account in three steps. Lookup finds the user by GUID over a
 * connection bound as the service, Check compares the typed ID with the entry's account name, and
 * a simple bind as the entry's DN tests the password. CurrentSettings caches the settings under a
 * generation number, and each idle connection is taken and returned only under the generation it
 * was made for. Forget and changed settings raise the generation, so connections made under older
 * settings are dropped instead of reused.
 */
#include "keyledger/directory/directory_login.h"

#include <strings.h>

#include <array>

#include "keyledger/directory/directory_filters.h"
#include "keyledger/directory/guid_text.h"
#include "keyledger/directory/ldap_source.h"

namespace kex::keyledger::directory {
namespace {

// Only this many leading characters of the directory name take part in the comparison.
constexpr std::size_t kIdSize = 32;

// A directory name longer than 32 characters is cut first, so the typed ID must equal exactly its
// first 32; case-insensitively "abc" matches "ABC".
bool SameId(std::string_view typed, std::string_view account_name, bool case_sensitive) {
  account_name = account_name.substr(0, kIdSize);
  if (typed.size() != account_name.size()) return false;
  return case_sensitive ? typed == account_name : strncasecmp(typed.data(), account_name.data(), typed.size()) == 0;
}

}  // namespace

DirectoryLogin::DirectoryLogin(SettingsAccess& settings, const platform::Clock& clock, Options options)
    : settings_(settings), clock_(clock), options_(options) {}

DirectoryLogin::DirectoryLogin(SettingsAccess& settings, const platform::Clock& clock)
    : DirectoryLogin(settings, clock, Options{}) {}

DirectoryLogin::~DirectoryLogin() = default;

int DirectoryLogin::user_binds() const {
  std::lock_guard lock(mu_);
  return user_binds_;
}

void DirectoryLogin::Forget() {
  // The pools are swapped out under the lock, so the connections are destroyed after mu_ is
  // released.
  std::vector<std::unique_ptr<LdapConnection>> drop_service, drop_bind;
  {
    std::lock_guard lock(mu_);
    current_.reset();
    // Connections taken out before this call carry the old number, and GiveBack then discards them
    // instead of pooling them.
    ++generation_;
    drop_service.swap(idle_service_);
    drop_bind.swap(idle_bind_);
  }
}

Result<DirectoryLogin::Current> DirectoryLogin::CurrentSettings() {
  {
    std::lock_guard lock(mu_);
    // Cached settings are reused while younger than settings_age (60 s by default).
    if (current_ && clock_.Now() - loaded_ < options_.settings_age) return *current_;
  }
  // Loaded outside the lock, so two threads may load at once; the comparison below decides whether
  // the generation moves on.
  Result<DirectorySettings> settings = settings_.Load();
  if (!settings.ok()) return settings.status();
  if (settings->password_unreadable) return Status::Corruption("the stored service password cannot be read");
  Current fresh;
  fresh.settings = std::move(settings.value());
  fresh.users_base = fresh.settings.server.users_container;
  std::lock_guard lock(mu_);
  // Unchanged settings keep their generation and discovered base, so pooled connections stay
  // usable; different settings start a new generation and drop every idle connection.
  if (current_ && current_->settings == fresh.settings) {
    fresh.users_base = current_->users_base;  // the naming context found before
    fresh.generation = current_->generation;
  } else {
    fresh.generation = ++generation_;
    idle_service_.clear();
    idle_bind_.clear();
  }
  current_ = fresh;
  loaded_ = clock_.Now();
  return fresh;
}

Result<std::unique_ptr<LdapConnection>> DirectoryLogin::Connect(const Current& current, bool as_service) {
  Result<std::unique_ptr<LdapConnection>> conn = LdapConnection::Open(
      ConnectOptionsOf(current.settings, options_.network_timeout, options_.operation_timeout));
  // Connections for the user pool stay unbound here because Check binds them as the user.
  if (!conn.ok() || !as_service) return conn;
  if (Status s = BindService(**conn, current.settings); !s.ok()) return s;
  return conn;
}

std::unique_ptr<LdapConnection> DirectoryLogin::TakeIdle(bool service, uint64_t generation) {
  std::lock_guard lock(mu_);
  auto& pool = service ? idle_service_ : idle_bind_;
  if (pool.empty() || generation != generation_) return nullptr;
  std::unique_ptr<LdapConnection> conn = std::move(pool.back());
  pool.pop_back();
  return conn;
}

void DirectoryLogin::GiveBack(std::unique_ptr<LdapConnection> conn, bool service, uint64_t generation) {
  std::lock_guard lock(mu_);
  auto& pool = service ? idle_service_ : idle_bind_;
  // A connection from an older generation, or one beyond max_idle, is destroyed when this function
  // returns.
  if (generation == generation_ && pool.size() < options_.max_idle) pool.push_back(std::move(conn));
}

Result<std::optional<std::pair<std::string, std::string>>> DirectoryLogin::Lookup(const Current& current,
                                                                                 std::string_view guid_text) {
  const std::optional<Guid> guid = ParseGuidText(guid_text);
  if (!guid) return Status::InvalidArgument("the account's hint is not a directory user's GUID");
  const DirectoryQuery query = UserByGuidQuery(*guid);
  Status last;
  // The first attempt may reuse an idle connection, and the second always opens a new one. A
  // failed search drops its connection, so one broken pooled connection does not fail the lookup.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<LdapConnection> conn = attempt == 0 ? TakeIdle(true, current.generation) : nullptr;
    if (!conn) {
      Result<std::unique_ptr<LdapConnection>> fresh = Connect(current, true);
      if (!fresh.ok()) {
        last = fresh.status();
        continue;
      }
      conn = std::move(fresh.value());
    }
    std::string base = current.users_base;
    // With no users container set, the root DSE's defaultNamingContext is used, falling back to
    // namingContexts. The base is stored only if the settings' generation is still current, so a
    // base found under old settings never lands in new ones.
    if (base.empty()) {
      // Found once per settings: kept in current_ for the next checks.
      Result<LdapEntry> dse = conn->RootDse({"defaultNamingContext", "namingContexts"});
      if (dse.ok()) base = !dse->First("defaultNamingContext").empty() ? dse->First("defaultNamingContext")
                                                                          : dse->First("namingContexts");
      std::lock_guard lock(mu_);
      if (current_ && current_->generation == current.generation) current_->users_base = base;
    }
    std::optional<std::pair<std::string, std::string>> found;
    last = conn->Search({base, query.filter, {query.attributes.begin(), query.attributes.end()}, true, 2},
                        [&](const LdapEntry& e) {
                          // With several matching entries the last one wins; with none, found
                          // stays nullopt.
                          found = {e.dn, e.First(kAttrAccountName)};
                          return Status::Ok();
                        });
    if (last.ok()) {
      GiveBack(std::move(conn), true, current.generation);
      return found;
    }
  }
  return last;
}

LoginCheck DirectoryLogin::Check(std::string_view guid_text, std::string_view id, std::string_view password,
                                 bool case_sensitive, Status* why) {
  Status ignored;
  // From here on, reason can be written unconditionally, whether or not the caller passed a
  // Status.
  Status& reason = why != nullptr ? *why : ignored;
  // Refused before any settings or network access, so user_binds stays unchanged.
  if (password.empty()) {
    reason = Status::InvalidArgument("an empty password is never sent to the directory");
    return LoginCheck::kRefused;
  }
  Result<Current> current = CurrentSettings();
  if (!current.ok()) {
    reason = current.status();
    return LoginCheck::kUnavailable;
  }
  Result<std::optional<std::pair<std::string, std::string>>> user = Lookup(*current, guid_text);
  if (!user.ok()) {
    reason = user.status();
    return LoginCheck::kUnavailable;
  }
  // The directory answered but has no such GUID: this is a refusal, not an outage.
  if (!user->has_value()) {
    reason = Status::NotFound("the directory has no user " + std::string(guid_text));
    return LoginCheck::kRefused;
  }
  const auto& [dn, account_name] = **user;
  if (!SameId(id, account_name, case_sensitive)) {
    reason = Status::InvalidArgument("the directory user's account name is \"" + account_name + "\"");
    return LoginCheck::kRefused;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<LdapConnection> conn = attempt == 0 ? TakeIdle(false, current->generation) : nullptr;
    if (!conn) {
      Result<std::unique_ptr<LdapConnection>> fresh = Connect(*current, false);
      if (!fresh.ok()) {
        reason = fresh.status();
        continue;
      }
      conn = std::move(fresh.value());
    }
    {
      std::lock_guard lock(mu_);
      // Counted before the bind, so binds that fail also count.
      ++user_binds_;
    }
    const BindResult bound = conn->SimpleBind(dn, password, &reason);
    // Only kFailed drops the connection and retries; a bound or refused answer shows that the
    // connection works, so it goes back to the pool. After two kFailed results, reason holds the
    // last cause.
    if (bound == BindResult::kFailed) continue;
    GiveBack(std::move(conn), false, current->generation);
    return bound == BindResult::kBound ? LoginCheck::kAccepted : LoginCheck::kRefused;
  }
  return LoginCheck::kUnavailable;
}

}  // namespace kex::keyledger::directory
