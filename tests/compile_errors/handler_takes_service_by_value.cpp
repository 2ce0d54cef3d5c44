// A handler that takes a service by value: the first error names the rule it breaks.
#include "web/pipeline/handler.h"
#include "web/steps/sessions/session.h"

web::Handler handler = [](web::Session session) { (void)session; };
