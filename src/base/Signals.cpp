#include "base/Signals.h"

#include "base/HubMailbox.h"

namespace orvenda {

Signals::Signals(QObject* parent) : QObject(parent) {
    // Queued delivery copies arguments through the meta-type system.
    qRegisterMetaType<orvenda::Json>("orvenda::Json");
    mailbox_ = new HubMailbox(this);
}

}  // namespace orvenda
