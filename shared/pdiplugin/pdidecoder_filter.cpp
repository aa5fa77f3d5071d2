/*
 * Switches the filters listed in an XML text through SetFilter, one recognised item at a time; a
 * text that cannot be read changes nothing.
 */
#include "pdidecoder.h"

#include <pdi/pdiparams.h>
#include <common/serialization.h>

void CPDIDecoderBase::EnableFilter(const QString &xml)
{
    CPDIDecoderFilterParam param;
    if (!CXmlSerializer::FromText(xml, param))
        return;
    for (const auto &item : param.GetFilters()) {
        switch (item->type) {
        case PDI_FILTER_DEINTERLACE:
        case PDI_FILTER_ROTATION_CW90:
        case PDI_FILTER_ROTATION_ACW90:
        case PDI_FILTER_QUAD_CEILING:
        case PDI_FILTER_QUAD_WALL:
        case PDI_FILTER_PERI_CEILING:
        case PDI_FILTER_PERI_WALL:
            // Each call locks separately, so a concurrent Decode may see part of the list.
            SetFilter(item->enable, item->type, 0);
            break;
        default:
            break;
        }
    }
}
