#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "web/pipeline/handler_result.h"

namespace web {

class RequestContext;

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

// LookupOrThrow finds the service T of the request or raises ValueNotFound (request_context.h).
template <class T>
T& LookupOrThrow(RequestContext& context);

// Resolve looks up one declared input: a reference or a pointer to a registered service.
template <class Param>
Param Resolve(RequestContext& context) {
  if constexpr (std::is_pointer_v<Param>) {
    return &LookupOrThrow<std::remove_cv_t<std::remove_pointer_t<Param>>>(context);
  } else {
    static_assert(std::is_lvalue_reference_v<Param>,
                  "handler inputs are references or pointers to services");
    return LookupOrThrow<std::remove_cvref_t<Param>>(context);
  }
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
    invoke_ = [function = std::move(function)](RequestContext& context) -> HandlerResult {
      return Invoke<typename Traits::Result>(function, context,
                                             static_cast<typename Traits::Params*>(nullptr));
    };
  }

  // Callable reports whether the handler holds a function.
  bool Callable() const { return static_cast<bool>(invoke_); }
  HandlerResult operator()(RequestContext& context) const { return invoke_(context); }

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
};

}  // namespace web

// Handlers look their inputs up through the request context.
#include "web/pipeline/request_context.h"  // IWYU pragma: export
