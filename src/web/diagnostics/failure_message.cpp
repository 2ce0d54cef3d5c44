/*
 * Rethrows the captured exception so that ordinary catch clauses can sort it by type.
 */
#include "web/diagnostics/failure_message.h"

namespace web {

std::string FailureMessage(const std::exception_ptr& failure) {
  try {
    // The pointer must not be null: rethrowing a null one is undefined.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    // A null char pointer can be thrown, and std::string cannot be built from it.
    return text != nullptr ? text : std::string(kUnknownFailure);
  } catch (...) {
    return std::string(kUnknownFailure);
  }
}

}  // namespace web
