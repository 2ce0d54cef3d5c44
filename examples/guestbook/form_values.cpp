#include "examples/guestbook/form_values.h"

#include <boost/url/parse_query.hpp>

namespace guestbook {

FormValues FormValues::Parse(std::string_view body) {
  FormValues form;
  if (!boost::urls::parse_query(body)) return form;
  // This view decodes "+" as a blank, as forms encode it.
  for (auto field : boost::urls::params_view(body)) {
    form.fields_.try_emplace(field.key, field.value);
  }
  return form;
}

std::string FormValues::Get(std::string_view name) const {
  auto field = fields_.find(name);
  return field == fields_.end() ? std::string() : field->second;
}

}  // namespace guestbook
