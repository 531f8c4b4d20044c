// The seam at which the terminal and the transport of a program meet. The
// window knows only these two interfaces; each transport owns its settings,
// its INI section, its status text and its settings dialog.
#pragma once

#include <QString>
#include <cstdint>

#include "engine/send_run.h"

class QMenu;
class QWidget;

namespace kestrin {

class IniFile;
class MessageService;
struct TerminalState;

// What the window offers a transport. Everything runs on the GUI thread.
class TransportHost {
 public:
  virtual ~TransportHost() = default;
  // The shared run-time state (PortOpen, Connected, RecvViewPaused...).
  virtual TerminalState& State() = 0;
  // The single receive entry: one block of 1..65536 bytes. Transports do not
  // call it while State().RecvViewPaused is set: they read and drop the block.
  virtual void ProcessRecvData(const std::uint8_t* bytes, int count) = 0;
  // Appends a plain line to the receive log (connection events and the like).
  virtual void AppendLogLine(const QString& line) = 0;
  // The close action; harmless when the link is already closed.
  virtual void Action_closecom() = 0;
  // Enables or disables the send command (tool button and menu item).
  virtual void SetSendCommandsEnabled(bool enabled) = 0;
  // Status panel 0: the transport settings text.
  virtual void SetSettingsStatusText(const QString& text) = 0;
  // The main window's caption.
  virtual void SetWindowCaption(const QString& caption) = 0;
  // Parent for dialogs and message boxes.
  virtual QWidget* HostWindow() = 0;
  // The window's message box and click, for the transport's settings dialog
  // and its error boxes.
  virtual MessageService& Messages() = 0;
  virtual void PlayClick() = 0;

  // The blocks of the two senders that come again by themselves: the ticks
  // of the send timer and the trigger replies. A box opened while one of
  // them hands its block to SendBytes switches that sender off first (the
  // window sees to that), so that no block of it comes behind the box; the
  // page or the dialog keeps its ticks, and one "确认" starts it again. A
  // transport that may find the failure of a block only after SendBytes has
  // returned keeps SendRunUnderWay() of the handover with the block and
  // asks SendRunFailed before it reports that failure.
  //
  // The run of the sender handing its block over now; none outside (the
  // send command, for one). Every "确认" that may turn a sender on starts
  // a new run of it.
  virtual SendRun SendRunUnderWay() const = 0;
  // A block of `run` has failed: its sender goes off if that run is still
  // going. False when a failure of the run has been reported already; the
  // transport then reports no more. True for no run.
  virtual bool SendRunFailed(SendRun run) = 0;
};

// A transport behind the seam.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual void SetHost(TransportHost* host) = 0;

  // The open routine: starts the link and returns at once; the outcome is
  // reported later through the host.
  virtual void Open() = 0;
  // The close routine: ends the link; harmless when it is already closed.
  virtual void Close() = 0;
  // Hands count bytes to the link as one block and returns at once. A count
  // above 65536 sends nothing and reports nothing.
  virtual void SendBytes(const std::uint8_t* bytes, int count) = 0;

  // INI section of the transport, read at start-up and written at shutdown.
  virtual void ReadSettings(IniFile& ini) = 0;
  virtual void WriteSettings(IniFile& ini) = 0;
  // Start-up: show the settings (status panel 0, caption, role menu items).
  virtual void ShowSettings() = 0;
  // Adds the transport's own items to the top of the link menu, if any.
  virtual void AddLinkMenuItems(QMenu* /*menu*/) {}
  // Shows the transport's settings dialog modally.
  virtual void ShowSettingsDialog() = 0;
};

}  // namespace kestrin
