/*
 * Renders the stored template name and values afresh on each call; the set is held by reference
 * and must outlive the page.
 */
#include "web/templates/failure_page.h"

#include <utility>

namespace web {

FailurePage::FailurePage(const TemplateSet& templates, std::string name, nlohmann::json values)
    : templates_(templates), name_(std::move(name)), values_(std::move(values)) {}

std::string FailurePage::Render() const { return templates_.Render(name_, values_); }

}  // namespace web
