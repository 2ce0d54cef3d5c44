#include "examples/guestbook/form_values.h"

#include <boost/url/encode.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/rfc/pchars.hpp>

namespace guestbook {

FormValues FormValues::Parse(std::string_view body) {
  FormValues form;
  // Clients other than browsers send bytes a query may not hold (a blank, UTF-8) unescaped;
  // escaping them first keeps them as sent, while a malformed escape still spoils the body.
  static constexpr auto kKept = boost::urls::pchars + '/' + '?' + '%';
  const std::string escaped = boost::urls::encode(body, kKept);
  if (!boost::urls::parse_query(escaped)) return form;
  // This view decodes "+" as a blank, as forms encode it.
  for (auto field : boost::urls::params_view(escaped)) {
    form.fields_.try_emplace(field.key, field.value);
  }
  return form;
}

std::string FormValues::Get(std::string_view name) const {
  auto field = fields_.find(name);
  return field == fields_.end() ? std::string() : field->second;
}

}  // namespace guestbook
