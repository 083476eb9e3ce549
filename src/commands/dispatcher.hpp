// The command table: exact names, each with its argument keys and the pool it runs on, its
// argument types taken from its handler's signature. Every accepted call is answered once.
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
#include <type_traits>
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

// Reads one argument by key: a missing key is "none" for optional types and an error otherwise;
// a key given twice is refused rather than one of its values silently kept.
template <class T>
Result<T> read_arg(const Json& args, std::string_view key, std::string_view command,
                   host::Host& host) {
  const Json* value = nullptr;
  if (args.is_object()) {
    for (const auto& member : args.get_ref<const Json::object_t&>()) {
      if (member.first != key) continue;
      if (value != nullptr) return fail(arg_error(key, command, json::duplicate_field(key)));
      value = &member.second;
    }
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

// The argument types of a handler `Result<R>(CommandContext&, Args...)`: a function or a
// lambda that is not generic.
template <class F>
struct HandlerArgs : HandlerArgs<decltype(&F::operator())> {};
template <class R, class... A>
struct HandlerArgs<R (*)(CommandContext&, A...)> {
  using type = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct HandlerArgs<R (C::*)(CommandContext&, A...) const> {
  using type = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct HandlerArgs<R (C::*)(CommandContext&, A...)> {
  using type = std::tuple<std::decay_t<A>...>;
};

template <class F>
using ArgsOf = typename HandlerArgs<std::decay_t<F>>::type;

// One key per argument of the handler, in the order of its parameters.
template <class F>
using KeysOf = std::array<std::string_view, std::tuple_size_v<ArgsOf<F>>>;

}  // namespace dispatch

class Dispatcher {
 public:
  // Where a command runs. Inline: on the event-loop thread, in arrival order (short work whose
  // order matters). Task: a worker of the command pool. Blocking: the blocking pool, for
  // commands that touch files, processes or terminals, so the command pool never waits on them.
  // Waiting: a thread of its own, for commands that wait on a server, a child process or a
  // desktop service, so one that never answers holds no slot another command needs.
  enum class Pool { Inline, Task, Blocking, Waiting };
  using Reply = std::variant<Json, host::JsonText>;
  using Handler = std::function<Result<Reply>(CommandContext&, const Json& args)>;

  explicit Dispatcher(host::Host& host) : host_(host) {}

  // Registers a command whose arguments are read, in order, by `keys` as the handler's
  // parameters after the context. The handler gives Result<Json>, or Result<host::JsonText>
  // for an answer it wrote itself.
  template <class F>
  void add(std::string_view name, Pool pool, dispatch::KeysOf<F> keys, F handler) {
    add_typed(name, pool, keys, std::move(handler), std::type_identity<dispatch::ArgsOf<F>>{});
  }

  void add_raw(std::string_view name, Pool pool, Handler handler);

  // Hands the state to the commands; calls that came earlier run now, in arrival order.
  void set_state(std::shared_ptr<AppState> state);

  // Event-loop thread. False when `call.cmd` is not a command (the call is left unanswered).
  [[nodiscard]] bool dispatch(host::Call&& call);

  [[nodiscard]] bool knows(std::string_view name) const { return find(name) != nullptr; }

 private:
  struct Entry {
    std::string name;
    Pool pool;
    Handler handler;
  };

  template <class... Args, class F>
  void add_typed(std::string_view name, Pool pool,
                 std::array<std::string_view, sizeof...(Args)> keys, F handler,
                 std::type_identity<std::tuple<Args...>>) {
    add_raw(name, pool,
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
