#pragma once

/** A second-order section in transposed direct form II, in double precision, designed as the
    low shelf that takes the bass out of the chain: a fixed corner of about 219 Hz and a cut
    set in dB. A new shelf passes its input unchanged. One per channel. */
struct ShelfBiquad
{
    static constexpr double cornerHz = 219.411713;
    static constexpr double twoPiCornerHz = 1378.604451344704; // 2 pi x cornerHz
    static constexpr double q = 0.321867615;

    /** Sets b0 to a2 for the shelf with gainDb at 0 Hz and unity at Nyquist; keeps z1 and z2. */
    void designLowShelf (double sampleRate, double gainDb);

    double processSample (double x);

    /** Silences the state; the coefficients stay. */
    void clear();

    // Coefficients, already divided by a0.
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // The two states of the transposed direct form.
    double z1 = 0.0;
    double z2 = 0.0;
};
