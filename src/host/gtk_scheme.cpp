// The page's files, from the asset table, on tevask://localhost/.
#include <libsoup/soup.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/assets.hpp"
#include "host/gate.hpp"
#include "host/gtk_host.hpp"

namespace tevask::host::gtk {
namespace {

// Hands the body to WebKit without copying it: ownership passes from the unique_ptr to a GBytes,
// which the stream and then the response keep alive while the page reads.
void finish(WebKitURISchemeRequest* request, const AppContext& app, int status,
            std::string_view type, std::unique_ptr<std::string> body) {
  auto size = static_cast<gint64>(body->size());
  // The free function gets the string itself, not its bytes, so dropping the last reference
  // deletes the whole std::string. The heap object never moves, which keeps data() valid until
  // then.
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      body.get());
  // The GBytes owns the string from here; leaving it in the unique_ptr too would delete it twice.
  body.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference, so the bytes outlive this one.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                        status == 200 ? "OK" : "Not Found");
  const std::string content_type(type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  const std::string policy(app.content_security_policy);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Answers one request. An address outside the app, a path with no entry and an entry that fails to
// decode all end in an empty 404.
void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const AppContext*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = app.main_window.page;
  const assets::Entry* entry = uri != nullptr && is_app_uri(uri) ? assets::find(path) : nullptr;
  if (entry == nullptr) {
    finish(request, app, 404, "text/plain; charset=utf-8", std::make_unique<std::string>());
    return;
  }
  auto body = assets::decode(*entry);
  if (!body) {
    std::fprintf(stderr, "tevask: %s\n", body.error().c_str());
    finish(request, app, 404, "text/plain; charset=utf-8", std::make_unique<std::string>());
    return;
  }
  finish(request, app, 200, assets::content_type(path),
         std::make_unique<std::string>(std::move(*body)));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web, const AppContext& app) {
  const std::string scheme(kAppScheme);
  // The context keeps this bare pointer and serve reads it on each request, so the AppContext must
  // outlive the registration.
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), serve, const_cast<AppContext*>(&app),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tevask::host::gtk
