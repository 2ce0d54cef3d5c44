#pragma once

#include <array>
#include <functional>
#include <span>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "web/pipeline/handler_result.h"
#include "web/pipeline/request_context.h"

namespace web {

namespace detail {

template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <class R, class... Args>
struct CallableTraits<R (*)(Args...)> {
  using Result = R;
  using Params = std::tuple<Args...>;
};
template <class R, class... Args>
struct CallableTraits<R(Args...)> : CallableTraits<R (*)(Args...)> {};
template <class C, class R, class... Args>
struct CallableTraits<R (C::*)(Args...) const> : CallableTraits<R (*)(Args...)> {};
template <class C, class R, class... Args>
struct CallableTraits<R (C::*)(Args...)> : CallableTraits<R (*)(Args...)> {};

// ServiceOf is the service type a declared input names: T for T&, const T&, T* and const T*.
template <class Param>
using ServiceOf = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<Param>>>;

// Resolve looks up one declared input: a reference or a pointer to a registered service.
template <class Param>
Param Resolve(RequestContext& context) {
  if constexpr (std::is_pointer_v<Param>) {
    return &context.LookupOrThrow<ServiceOf<Param>>();
  } else {
    return context.LookupOrThrow<ServiceOf<Param>>();
  }
}

// AreServiceInputs reports whether every parameter is a reference or a pointer: a service taken
// by value would be a copy, detached from the request.
template <class... Params>
constexpr bool AreServiceInputs(std::tuple<Params...>*) {
  return ((std::is_pointer_v<Params> || std::is_lvalue_reference_v<Params>)&&...);
}

// InputsOf lists the service types of a parameter list, made once per list.
template <class... Params>
std::span<const std::type_index> InputsOf(std::tuple<Params...>*) {
  static const std::array<std::type_index, sizeof...(Params)> inputs{
      std::type_index(typeid(ServiceOf<Params>))...};
  return inputs;
}

}  // namespace detail

// Handler is one step of a chain or a route: any function or lambda whose parameters are
// references (or pointers) to services. Each parameter is looked up by its type in the request's
// registry when the handler is called; a missing one raises ValueNotFound.
class Handler {
 public:
  Handler() = default;

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Handler>>>
  Handler(F function) {  // NOLINT: implicit, so that a plain function or lambda is a handler
    using Traits = detail::CallableTraits<std::remove_pointer_t<std::decay_t<F>>>;
    using Params = typename Traits::Params;
    // Checked here, where the handler is registered, so that this is the compiler's first error.
    constexpr bool kServiceInputs = detail::AreServiceInputs(static_cast<Params*>(nullptr));
    static_assert(kServiceInputs, "handler inputs are references or pointers to services");
    if constexpr (kServiceInputs) {
      invoke_ = [function = std::move(function)](RequestContext& context) -> HandlerResult {
        return Invoke<typename Traits::Result>(function, context, static_cast<Params*>(nullptr));
      };
      inputs_ = detail::InputsOf(static_cast<Params*>(nullptr));
    }
  }

  // Around returns a handler that runs wrapper, a function of the request context that calls
  // inner itself, and reports inner's inputs as its own.
  template <class F>
  static Handler Around(const Handler& inner, F wrapper) {
    Handler around(std::move(wrapper));
    around.inputs_ = inner.inputs_;
    around.provided_ = inner.provided_;
    return around;
  }

  // Provides declares the services the handler provides to the handlers after it for the
  // request, so that start-up can check every declared input against what will be there.
  template <class... T>
  Handler& Provides() {
    provided_ = detail::InputsOf(static_cast<std::tuple<T&...>*>(nullptr));
    return *this;
  }

  // Callable reports whether the handler holds a function.
  bool Callable() const { return static_cast<bool>(invoke_); }
  HandlerResult operator()(RequestContext& context) const { return invoke_(context); }
  // Inputs are the service types the handler declares, in order: what the request's registry
  // or the application's must supply when it is called.
  std::span<const std::type_index> Inputs() const { return inputs_; }
  // Provided are the service types declared with Provides.
  std::span<const std::type_index> Provided() const { return provided_; }

 private:
  template <class Result, class F, class... Params>
  static HandlerResult Invoke(const F& function, RequestContext& context, std::tuple<Params...>*) {
    // Inputs are resolved left to right before the call, so the first missing one is reported.
    std::tuple<Params...> inputs{detail::Resolve<Params>(context)...};
    if constexpr (std::is_void_v<Result>) {
      std::apply(function, inputs);
      return {};
    } else {
      return ToHandlerResult(std::apply(function, inputs));
    }
  }

  std::function<HandlerResult(RequestContext&)> invoke_;
  std::span<const std::type_index> inputs_;
  std::span<const std::type_index> provided_;
};

}  // namespace web
