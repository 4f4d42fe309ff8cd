#pragma once

#include <QString>

namespace orvenda {

// Folder of the running executable; works before any Qt application object exists.
QString executable_dir();

// Folder with the program's own data files when it differs from the executable's (an installed share folder
// or an application bundle's resources); empty when there is none.
QString program_data_dir();

QString home_dir();

}  // namespace orvenda
