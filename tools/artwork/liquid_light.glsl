uniform sampler2D source;
uniform float time;
uniform float effectTime;
uniform float strength;
uniform float effectStrength;
uniform float layers[6];
uniform vec4 effects;
uniform float amount;

// The body of the faceplate's fragment shader; the renderer puts the version line and the
// declarations of uv and color before it. The plate is lit by the knob: as amount rises,
// a liquid light spreads from the dial's ring over the plate.
//
// layers: [0] plate, [1] bloom, [2] ripples, [3] drift, [4] grain, [5] vignette
// effects: x ring width, y bloom reach, z hue drift, w light kept off the plate's edges

// The dial's centre and the radius of the ring under the knob's arcs, in plate widths
// from the top left corner; the plate is 1.2 widths high.
const vec2 dialCentre = vec2(0.5, 0.618);
const float ringRadius = 0.3135;
const float plateAspect = 1.2;
const vec3 glowColour = vec3(0.945, 1.0, 0.769);

void main()
{
    // The plate's texture holds its top row first; uv has y = 1 at the top.
    vec2 st = vec2(uv.x, 1.0 - uv.y);
    vec4 plate = texture(source, st);

    vec2 p = vec2(st.x, st.y * plateAspect) - dialCentre;
    float r = length(p);
    float angle = atan(p.x, -p.y);
    float lit = clamp(amount, 0.0, 1.0) * strength;
    float phase = time * layers[3] + effectTime;

    // A halo on the dial's ring that widens as the light grows.
    float ringWidth = 0.010 + 0.02 * effects.x * lit;
    float halo = exp(-pow((r - ringRadius) / ringWidth, 2.0));

    // A glow spreading outwards from the ring over the plate, reaching further with the amount.
    float reach = 0.05 + 0.20 * effects.y * lit;
    float outside = max(r - ringRadius, 0.0);
    float bloom = exp(-(outside * outside) / (reach * reach)) * smoothstep(ringRadius - 0.05, ringRadius, r);

    // Slow interfering ripples, the liquid in the light, running through the glow.
    float ripple = sin(r * 46.0 - angle * 3.0 + phase) * sin(r * 29.0 + angle * 2.0 - 0.7 * phase);
    float ripples = pow(0.5 + 0.5 * ripple, 4.0) * layers[2] * 8.0;

    // The light fades towards the plate's edges; the vignette lifts as the light grows.
    float edge = length((st - 0.5) * vec2(1.0, plateAspect)) * 1.3;
    float keepOff = 1.0 - effects.w * smoothstep(0.45, 1.0, edge);
    float vignette = 1.0 - layers[5] * 0.18 * (1.0 - lit) * smoothstep(0.35, 1.0, edge);

    vec3 tint = glowColour + effects.z * vec3(0.05 * sin(phase), 0.0, 0.05 * cos(phase));
    float light = (0.14 * halo + 0.12 * layers[1] * bloom * (1.0 + ripples)) * lit * effectStrength * keepOff;

    // Light falls on the plate (it lifts the metal) and glows on its own (it adds to it).
    float grain = (fract(sin(dot(st, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) * layers[4] * 0.01;
    vec3 rgb = plate.rgb * layers[0] * vignette * (0.92 + 0.16 * lit) + tint * light + grain;

    color = vec4(clamp(rgb, 0.0, 1.0) * plate.a, plate.a);
}
