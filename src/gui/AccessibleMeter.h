#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace orvenda {

// Screen readers see a level meter as a level indicator whose value is the level (0 to 100) and whose text is its
// dB reading, instead of a blank widget.
QAccessibleInterface* accessible_meter_factory(const QString& class_name, QObject* object);

}  // namespace orvenda
