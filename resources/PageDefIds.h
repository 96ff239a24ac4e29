/*
 * Numbers the controls, lamp images and timer of one dialog. Ids are grouped by section, and
 * within the channel section by row, in steps regular enough to compute an id from its column k. A
 * spin button has the id of its edit plus one. The formulas hold only while these runs stay
 * unbroken, so a new control needs a number outside them.
 */
#pragma once
// Control, timer and bitmap ids of the settings page (dialog template IDD_PAGEDEF).
// Plain macros: the resource compiler reads this header too.

#define IDD_PAGEDEF                     2000

// Lamp images: BYPASS on (red-orange), on (green), off (grey).
#define IDB_LAMP_BYPASS                 301
#define IDB_LAMP_ON                     302
// The image ids skip 303, so an image cannot be picked by adding a state number to the first.
#define IDB_LAMP_OFF                    304

// Header and system section
#define IDC_PAGEDEF_HEADER              2001
#define IDC_FRAME_SYSTEM                2100
#define IDC_STATIC_SYSTEMID             2101
#define IDC_EDIT_SYSTEMID               2102
#define IDC_SPIN_SYSTEMID               2103
#define IDC_STATIC_RUNSW_PUSHTIME       2104
#define IDC_EDIT_RUNSW_PUSHTIME         2105
#define IDC_SPIN_RUNSW_PUSHTIME         2106
#define IDC_STATIC_RUNSW_PUSHTIME_SEC   2107
#define IDC_CHECK_CHSW_LOCK             2108

// Channel section: column k (0 to 7) is channel k+1
#define IDC_FRAME_CHANNEL               2200
// Labels are 2211 + k, with BYPASS and RUN following as columns 8 and 9: channel 3 (k = 2) is 2213
// and RUN is 2220.
#define IDC_STATIC_CH1                  2211
#define IDC_STATIC_CH2                  2212
#define IDC_STATIC_CH3                  2213
#define IDC_STATIC_CH4                  2214
#define IDC_STATIC_CH5                  2215
#define IDC_STATIC_CH6                  2216
#define IDC_STATIC_CH7                  2217
#define IDC_STATIC_CH8                  2218
#define IDC_STATIC_BYPASS               2219
#define IDC_STATIC_RUN                  2220
#define IDC_STATIC_CH_LAMP              2230
// Lamps are 2231 + k, 20 above the label of the same column: channel 5 is 2235.
#define IDC_LAMP_CH1                    2231
#define IDC_LAMP_CH2                    2232
#define IDC_LAMP_CH3                    2233
#define IDC_LAMP_CH4                    2234
#define IDC_LAMP_CH5                    2235
#define IDC_LAMP_CH6                    2236
#define IDC_LAMP_CH7                    2237
#define IDC_LAMP_CH8                    2238
#define IDC_LAMP_BYPASS                 2239
// IDT_RUN_BLINK repeats this number, so the two change together. Timer ids and control ids are
// separate sets in Windows, so they do not clash.
#define IDC_LAMP_RUN                    2240
#define IDC_STATIC_CH_SWITCH            2250
// Switches are 2251 + k, so id - 2251 gives back the column: 0 to 7 for the channels, 8 for
// BYPASS, 9 for RUN.
#define IDC_BUTTON_CH1_ONOFF            2251
#define IDC_BUTTON_CH2_ONOFF            2252
#define IDC_BUTTON_CH3_ONOFF            2253
#define IDC_BUTTON_CH4_ONOFF            2254
#define IDC_BUTTON_CH5_ONOFF            2255
#define IDC_BUTTON_CH6_ONOFF            2256
#define IDC_BUTTON_CH7_ONOFF            2257
#define IDC_BUTTON_CH8_ONOFF            2258
#define IDC_BUTTON_BYPASS_ONOFF         2259
#define IDC_BUTTON_RUN_ONOFF            2260
#define IDC_STATIC_CH_ONDELAY           2270
// Two ids per channel from here: the edit is 2271 + 2k and its spin 2272 + 2k, so channel 4 (k =
// 3) has 2277 and 2278. BYPASS and RUN have no delay fields.
#define IDC_EDIT_CH1_ONDELAY            2271
#define IDC_SPIN_CH1_ONDELAY            2272
#define IDC_EDIT_CH2_ONDELAY            2273
#define IDC_SPIN_CH2_ONDELAY            2274
#define IDC_EDIT_CH3_ONDELAY            2275
#define IDC_SPIN_CH3_ONDELAY            2276
#define IDC_EDIT_CH4_ONDELAY            2277
#define IDC_SPIN_CH4_ONDELAY            2278
#define IDC_EDIT_CH5_ONDELAY            2279
#define IDC_SPIN_CH5_ONDELAY            2280
#define IDC_EDIT_CH6_ONDELAY            2281
#define IDC_SPIN_CH6_ONDELAY            2282
#define IDC_EDIT_CH7_ONDELAY            2283
#define IDC_SPIN_CH7_ONDELAY            2284
#define IDC_EDIT_CH8_ONDELAY            2285
#define IDC_SPIN_CH8_ONDELAY            2286
#define IDC_STATIC_CH_OFFDELAY          2290
// The same pairs 20 higher: edit 2291 + 2k, spin 2292 + 2k. The run crosses 2300 (channel 5 has
// 2299 and 2300), so the hundreds digit does not tell the row.
#define IDC_EDIT_CH1_OFFDELAY           2291
#define IDC_SPIN_CH1_OFFDELAY           2292
#define IDC_EDIT_CH2_OFFDELAY           2293
#define IDC_SPIN_CH2_OFFDELAY           2294
#define IDC_EDIT_CH3_OFFDELAY           2295
#define IDC_SPIN_CH3_OFFDELAY           2296
#define IDC_EDIT_CH4_OFFDELAY           2297
#define IDC_SPIN_CH4_OFFDELAY           2298
#define IDC_EDIT_CH5_OFFDELAY           2299
#define IDC_SPIN_CH5_OFFDELAY           2300
#define IDC_EDIT_CH6_OFFDELAY           2301
#define IDC_SPIN_CH6_OFFDELAY           2302
#define IDC_EDIT_CH7_OFFDELAY           2303
#define IDC_SPIN_CH7_OFFDELAY           2304
#define IDC_EDIT_CH8_OFFDELAY           2305
#define IDC_SPIN_CH8_OFFDELAY           2306
#define IDC_STATIC_CH_UNCONTROL         2351
// One id per channel again, but the label takes 2351, so the boxes are 2352 + k: channel 1 ends in
// 2 and channel 8 is 2359.
#define IDC_CHECK_CH1_UNCONTROL         2352
#define IDC_CHECK_CH2_UNCONTROL         2353
#define IDC_CHECK_CH3_UNCONTROL         2354
#define IDC_CHECK_CH4_UNCONTROL         2355
#define IDC_CHECK_CH5_UNCONTROL         2356
#define IDC_CHECK_CH6_UNCONTROL         2357
#define IDC_CHECK_CH7_UNCONTROL         2358
#define IDC_CHECK_CH8_UNCONTROL         2359

// DC output section
#define IDC_FRAME_DC                    2400
#define IDC_STATIC_DC                   2401
// Consecutive, so the group can be given to CheckRadioButton as the range 2402 to 2404; the choice
// is the id minus 2402.
#define IDC_RADIO_DC0                   2402
#define IDC_RADIO_DC1                   2403
#define IDC_RADIO_DC2                   2404

// Network section
#define IDC_FRAME_NETWORK               2500
#define IDC_STATIC_IPADDR               2501
#define IDC_IPADDR_IP                   2502
#define IDC_STATIC_GATEWAY              2503
#define IDC_IPADDR_GATEWAY              2504
#define IDC_STATIC_SUBNET               2505
#define IDC_IPADDR_SUBNET               2506
#define IDC_STATIC_MAC                  2507
// The six address fields are 2508 + i for i from 0 to 5. The next id, 2514, is the apply button,
// so a loop over the fields must stop at 2513.
#define IDC_EDIT_MAC1                   2508
#define IDC_EDIT_MAC2                   2509
#define IDC_EDIT_MAC3                   2510
#define IDC_EDIT_MAC4                   2511
#define IDC_EDIT_MAC5                   2512
#define IDC_EDIT_MAC6                   2513
#define IDC_BUTTON_NET_APPLY            2514

// Timers: the RUN lamp blink has the id of the RUN lamp; each number edit's write timer
// has the id of its edit.
#define IDT_RUN_BLINK                   2240
