/*
 * Finds which sound-changing settings hidden by the compact view are active and turns them into
 * the expand buttons' text, tooltip and marker. The item table and isActive share indexes: table
 * entry i is tested by case i of the switch, so the two must keep the same order and length.
 * summariseForView builds the bilingual list of active items only for the compact view.
 */
#include "HiddenActivity.h"

#include "BilingualText.h"
#include "params/ParameterTable.h"

#include <array>

namespace
{
// Fifteen entries, tested as cases 0 to 14; an entry added without a matching case is never
// listed, because the default case returns false.
const std::array<HiddenActivityItem, 15> items { {
    { "gate", "gate on", "puerta encendida" },
    { velmor::param::gate_key.id, "gate KEY (side-chain)", "KEY de la puerta (sidechain)" },
    { velmor::param::lpf.id, "LPF on", "LPF puesto" },
    { "hmf", "HMF gain", "ganancia en HMF" },
    { "lmf", "LMF gain", "ganancia en LMF" },
    { "div3", "LMF /3", "LMF /3" },
    { "mul3", "HMF x3", "HMF x3" },
    { velmor::param::dyn_before_eq.id, "dynamics before EQ (C>EQ)", u8"dinámica antes del EQ (C>EQ)" },
    { velmor::param::sc_int.id, "EQ in the sidechain (SC INT)", "EQ en el sidechain (SC INT)" },
    { "mix", "compressor MIX", "MIX del compresor" },
    { "hpsc", "sidechain filter (HPSC)", "filtro del sidechain (HPSC)" },
    { "link", "compressor LINK", "LINK del compresor" },
    { "channel", "CHANNEL compressor", "compresor CHANNEL" },
    { velmor::param::comp_key.id, "compressor KEY (side-chain)", "KEY del compresor (sidechain)" },
    { "focus", "transient FOCUS", "FOCUS de los transitorios" },
} };

bool isActive (size_t index, const velmor::ChannelStripParams& p)
{
    switch (index)
    {
        case 0:  return p.gate.on;
        case 1:  return p.gate.externalKey;
        // A positive value counts as on; 0 or less counts as off, as for HPSC below.
        case 2:  return p.eq.lpf > 0.0;
        case 3:  return p.eq.hmf_gain != 0.0;
        case 4:  return p.eq.lmf_gain != 0.0;
        case 5:  return p.eq.lmf_div3;
        case 6:  return p.eq.hmf_mul3;
        case 7:  return p.dyn_before_eq;
        case 8:  return p.comp.scInt;
        // Mix and link count as active only below 1.0.
        case 9:  return p.comp.mix < 1.0;
        case 10: return p.comp.hpscHz > 0.0;
        case 11: return p.comp.link < 1.0;
        case 12: return p.comp.feedForward;
        case 13: return p.comp.externalKey;
        // Focus counts as inactive only for a detector band of exactly 20 Hz to 20000 Hz; any
        // other pair, however close, lists it.
        case 14: return ! (p.transient.detectHpHz == 20.0 && p.transient.detectLpHz == 20000.0);
        default: return false;
    }
}
} // namespace

std::vector<const HiddenActivityItem*> findHiddenActivity (const velmor::ChannelStripParams& params)
{
    std::vector<const HiddenActivityItem*> active;
    // Returns pointers into the static table, so they stay valid for the program's life; the order
    // is the table's order.
    for (size_t i = 0; i < items.size(); ++i)
        if (isActive (i, params))
            active.push_back (&items[i]);
    return active;
}

ExpandSummary summariseForView (bool expanded, const velmor::ChannelStripParams& params, bool english)
{
    ExpandSummary summary;
    // The expanded view shows every setting, so it builds no list, and activityMarker keeps its
    // false default.
    if (expanded)
    {
        summary.barText = english ? "MINIMIZE" : "MINIMIZAR";
        summary.tooltip = bilingual::make (u8"Minimizar: vuelve a la vista con los mandos rápidos. Todo lo que ajustes aquí sigue sonando.",
                                           "Minimize: back to the quick view. Everything set here keeps working.");
        summary.expandForm = false;
        return summary;
    }

    auto englishTip = utf8 ("Expand: every console control.");
    auto spanishTip = utf8 ("Expandir: todos los mandos de la consola.");
    const auto active = findHiddenActivity (params);
    // With nothing active, the tooltip is the single Expand line and the marker stays off.
    if (! active.empty())
    {
        englishTip << "\nSomething not shown here is working:";
        spanishTip << utf8 (u8"\nSuena algo que aquí no se ve:");
        for (const auto* item : active)
        {
            englishTip << utf8 (u8"\n  · ") << utf8 (item->english);
            spanishTip << utf8 (u8"\n  · ") << utf8 (item->spanish);
        }
    }

    summary.barText = english ? "EXPAND" : "EXPANDIR";
    // make takes the Spanish text first and the English second, as elsewhere in these files.
    summary.tooltip = bilingual::make (spanishTip, englishTip);
    summary.expandForm = true;
    summary.activityMarker = ! active.empty();
    return summary;
}
