// The command table: exact names, each with its argument keys and types, run inline on the
// event-loop thread or as a task of the runtime. Every accepted call is answered once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "host/host.hpp"

namespace tevask {

struct AppState;

struct CommandContext {
  std::shared_ptr<AppState> state;  // null only in tests that run without one
  host::Host& host;
  std::string_view name;
};

namespace dispatch {

// How one argument type is read from its JSON value; records and enumerations use their codec.
template <class T>
struct ArgCodec {
  static Result<T> read(const Json& v, host::Host&) { return json::decode<T>(v); }
};

template <>
struct ArgCodec<host::Channel> {
  static Result<host::Channel> read(const Json& v, host::Host& host);
};

template <class T>
struct ArgCodec<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& v, host::Host& host) {
    if (v.is_null()) return std::optional<T>{};
    auto inner = ArgCodec<T>::read(v, host);
    if (!inner) return fail(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
};

[[nodiscard]] std::string arg_error(std::string_view key, std::string_view command,
                                    std::string_view reason);

// Reads one argument by key: a missing key is "none" for optional types and an error otherwise.
template <class T>
Result<T> read_arg(const Json& args, std::string_view key, std::string_view command,
                   host::Host& host) {
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (json::is_optional<T>) return T{};
    return fail(
        arg_error(key, command,
                  "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  auto r = ArgCodec<T>::read(*value, host);
  if (!r) return fail(arg_error(key, command, r.error()));
  return r;
}

template <class... Args, std::size_t... I>
Result<std::tuple<Args...>> read_args(const Json& args,
                                      const std::array<std::string_view, sizeof...(Args)>& keys,
                                      std::string_view command, host::Host& host,
                                      std::index_sequence<I...>) {
  std::tuple<std::optional<Args>...> parts;
  std::string error;
  auto one = [&]<std::size_t K>() {
    if (!error.empty()) return;
    using T = std::tuple_element_t<K, std::tuple<Args...>>;
    auto r = read_arg<T>(args, keys[K], command, host);
    if (!r)
      error = std::move(r.error());
    else
      std::get<K>(parts).emplace(std::move(*r));
  };
  (one.template operator()<I>(), ...);
  (void)one;  // no arguments: the fold is empty
  if (!error.empty()) return fail(std::move(error));
  return std::tuple<Args...>{std::move(*std::get<I>(parts))...};
}

}  // namespace dispatch

class Dispatcher {
 public:
  enum class Mode { Inline, Task };
  using Reply = std::variant<Json, host::JsonText>;
  using Handler = std::function<Result<Reply>(CommandContext&, const Json& args)>;

  explicit Dispatcher(host::Host& host) : host_(host) {}

  // Registers a command whose arguments are read, in order, by `keys` as `Args...`. The
  // handler gives Result<Json>, or Result<host::JsonText> for an answer it wrote itself.
  template <class... Args, class F>
  void add(std::string_view name, Mode mode, std::array<std::string_view, sizeof...(Args)> keys,
           F handler) {
    add_raw(name, mode,
            [keys, handler = std::move(handler)](CommandContext& ctx,
                                                 const Json& args) -> Result<Reply> {
              auto decoded = dispatch::read_args<Args...>(args, keys, ctx.name, ctx.host,
                                                          std::index_sequence_for<Args...>{});
              if (!decoded) return fail(std::move(decoded.error()));
              auto result = std::apply(
                  [&](auto&&... a) { return handler(ctx, std::forward<decltype(a)>(a)...); },
                  std::move(*decoded));
              if (!result) return fail(std::move(result.error()));
              return Reply(std::move(*result));
            });
  }

  void add_raw(std::string_view name, Mode mode, Handler handler);

  // Hands the state to the commands; calls that came earlier run now, in arrival order.
  void set_state(std::shared_ptr<AppState> state);

  // Event-loop thread. False when `call.cmd` is not a command (the call is left unanswered).
  [[nodiscard]] bool dispatch(host::Call&& call);

  [[nodiscard]] bool knows(std::string_view name) const { return find(name) != nullptr; }

 private:
  struct Entry {
    std::string name;
    Mode mode;
    Handler handler;
  };

  [[nodiscard]] const Entry* find(std::string_view name) const;
  void run(const Entry& entry, host::Call&& call, std::shared_ptr<AppState> state);

  host::Host& host_;
  std::vector<Entry> entries_;  // ordered by length, then bytes: lookups allocate nothing

  std::mutex mutex_;
  bool ready_ = false;
  std::shared_ptr<AppState> state_;
  std::vector<host::Call> waiting_;
};

}  // namespace tevask
