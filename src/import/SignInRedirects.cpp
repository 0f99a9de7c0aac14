/*
 * Keeps one relay for the whole process, created on first use; deliver re-emits a redirect as
 * delivered.
 */
#include "import/SignInRedirects.h"

namespace karvel {

SignInRedirects& SignInRedirects::instance()
{
    static SignInRedirects redirects;
    return redirects;
}

} // namespace karvel
