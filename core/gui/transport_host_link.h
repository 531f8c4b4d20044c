// A transport's hold on its host. The host's window may be destroyed before
// the transport (it takes the settings dialog and menu items with it); the
// link then forgets the host, so that late socket or port events reach no one.
#pragma once

#include <QMetaObject>

class QWidget;

namespace kestrin {

class TransportHost;

class HostLink {
 public:
  HostLink() = default;
  HostLink(const HostLink&) = delete;
  HostLink& operator=(const HostLink&) = delete;
  ~HostLink();

  // Points at host (or at none) and watches its window; returns the window,
  // null for a host without one.
  QWidget* Reset(TransportHost* host);

  TransportHost* get() const { return host_; }
  TransportHost* operator->() const { return host_; }
  TransportHost& operator*() const { return *host_; }
  explicit operator bool() const { return host_ != nullptr; }

 private:
  TransportHost* host_ = nullptr;
  QMetaObject::Connection gone_;
};

}  // namespace kestrin
