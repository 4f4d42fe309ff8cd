#include "app/Signals.h"

namespace orvenda {

Signals::Signals(QObject* parent) : QObject(parent) {
    // Queued delivery copies arguments through the meta-type system.
    qRegisterMetaType<orvenda::Json>("orvenda::Json");
}

}  // namespace orvenda
