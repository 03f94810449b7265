// Benchmark support: the anchor the whole program is measured against, a
// bare GTK+WebKit window titled `title` that loads a small local page and
// runs until it is destroyed. With `hide_on_close` a close request hides
// it, as the program hides to the tray. Benchmarks only; main thread; the
// exit status of the process.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace drive::app::testing {

inline int bare_window(int argc, char** argv, const char* title, bool hide_on_close) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><head><meta charset='utf-8'><title>Ulo Drive</title></head>"
                            "<body style='font:15px sans-serif;margin:2em;color:#222'><h1>Ulo Drive</h1></body></html>",
                            "about:blank");
  if (hide_on_close) g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace drive::app::testing
