// The plug-in's menus: each is one pop-up of items.

#include "resources/Menus.h"

#include <iterator>

#include "resources/resource.h"

namespace {

// The highlight-shape editor's node types, in the order of their values; both language builds show these texts.
const ResMenuItem kPolyNodeMenuItems[] = {
    {ID_POLY_NODE_CORNER, "コーナー"},
    {ID_POLY_NODE_SMOOTH, "ベジェ スムーズ"},
    {ID_POLY_NODE_BEZIER_CORNER, "ベジェ コーナー"},
};

}  // namespace

const ResMenu kMenuTable[] = {
    {IDR_POLY_NODE_MENU, kPolyNodeMenuItems, std::size(kPolyNodeMenuItems)},
};
const std::size_t kMenuTableSize = std::size(kMenuTable);
