/*
 * Keeps the host pointer in step with the host's window: Reset rewires a destroyed-signal watch
 * that clears the pointer.
 */
#include "gui/transport_host_link.h"

#include <QWidget>

#include "gui/transport_seam.h"

namespace kestrin {

// Cuts the watch, so the lambda holding this never runs after the link is gone.
HostLink::~HostLink() { QObject::disconnect(gone_); }

QWidget* HostLink::Reset(TransportHost* host) {
  QObject::disconnect(gone_);
  host_ = host;
  QWidget* window = host_ ? host_->HostWindow() : nullptr;
  if (window) gone_ = QObject::connect(window, &QObject::destroyed, [this] { host_ = nullptr; });
  return window;
}

}  // namespace kestrin
