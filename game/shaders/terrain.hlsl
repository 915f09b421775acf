// The terrain: seven ground layers blended by the vertex colours and four
// field states by the field weights, all slices of one texture array with
// their normal maps beside them; the ground-texture (GT) variants lay the
// world's global texture over it, the Simple ones serve the map screen and
// the mirrors; tessellated near the camera (T), with or without the
// distance limit (ND), the deformation target pressing the near ground;
// and the environment probe pass.
cbuffer TerrainRenderParams : register(b0)
{
    float4x4 mViewProjection;
    float4 vInverseScaleA;  // 1 / scale of layers 0..3
    float3 vInverseScaleB;  // layers 4..6
    float fUnused;
};

cbuffer CBLightParams : register(b1)
{
    float3 vSunDirection;
    float3 vSkyAmbient;
    float2 vGrassDensityTexel;
    float fDeferredLights;
    float fShadowSoftness;
    float3 vFogColour;
    float3 vCameraPosition;
    float3 vCameraForward;
    float fUnused23;  // keeps the fog at float 24
    float fFogNear;
    float fFogInverseRange;
    float fFogMax;
    float fFogCone;
    float fTreeNormalAdjustment;
    float fZero29;
    float fSkinmeshLightCoef;
    float fBloomCone;
    float fShadowBias;
    float fRainWetness;
    float fSkyBrightness;
    float fWeather;
    float fNightFactor;
    float fWorkProgress;
    float fEnvColour0;
    float fEnvColour1;
    float fEnvColour2;
    float fEnvColour3;
    float fSunRayDensity;
    float fHumidity;
};

cbuffer CBMatricesCube : register(b2)
{
    float4x4 mCubeView[6];
    float4x4 mCubeProjection;
};

cbuffer TerrainAlbedo : register(b4)
{
    float4 vAlbedoNear;  // start, end, noise, saturation of the near band
    float4 vAlbedoFar;   // brightness of the near band, then start, end, noise of the far one
    float2 vAlbedoLast;  // saturation and brightness of the far band
    float2 vAlbedoZero;
};

Texture2DArray txLayers : register(t0);  // layer i at slice 2i, its normal at 2i + 1; fields from 14
Texture2D txClouds : register(t1);
Texture2D txGlobal : register(t2);
Texture2D txGlobalNormal : register(t3);
Texture2D txDeformation : register(t4);  // 0.5 flat; unbound reads 0
Texture2D txNoise : register(t5);
// Trilinear, but anisotropic on the near meshes at the highest terrain
// detail: the ground's detail follows that setting.
SamplerState samGround : register(s0);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 layers13 : COLOR0;  // weights of layers 1..3
    float4 layers46 : COLOR1;  // weights of layers 4..6
    float4 fields : COLOR2;    // fallow, ploughed, cultivated, sown
    float3 uv : TEXCOORD0;     // the window's u, v and the spray mark
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float4 layers13 : COLOR0;
    float4 layers46 : COLOR1;
    float4 fields : COLOR2;
    float3 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn Pass(VSIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.normal = input.normal;
    output.layers13 = input.layers13;
    output.layers46 = input.layers46;
    output.fields = input.fields;
    output.uv = input.uv;
    output.world = input.pos;
    return output;
}

// The largest of a value over the pixel's 2 x 2 quad, the neighbours'
// values taken from the fine derivatives.
float QuadMax(float v, float2 pixel)
{
    bool2 odd = frac(floor(pixel) * 0.5f) > 0.25f;
    float dx = ddx_fine(v);
    float across = max(v, odd.x ? v - dx : v + dx);
    float dy = ddy_fine(across);
    return max(across, odd.y ? across - dy : across + dy);
}

// The slices the ground is made of: the seven layers (slice 2k, k = 0..6)
// and the four field states (slice 2k, k = 7..10).
static const uint kSlices = 11;
static const uint kLayerSlices = 7;

// Bit k set when weight k is above 0 anywhere in the pixel's quad.
uint QuadShown(float weights[kSlices], float2 pixel)
{
    uint shown = 0;
    [unroll] for (uint k = 0; k < kSlices; ++k)
        shown |= QuadMax(weights[k], pixel) > 0.0f ? 1u << k : 0u;
    return shown;
}

// The weighted sums of the shown slices (slice 2k, read at xz times its
// scale), in the order of k: the layers' into `layers`, the field states'
// into `states`. A slice of no weight in the whole quad is not read: the
// loop runs as often as the quad shows slices, one or two on most ground,
// where a branch around every read still reads all of them on a software
// rasterizer, which runs a loop's body once more before it sees that no
// pixel goes on: one loop over both kinds, tested at its end (every quad
// shows a layer), runs no read in vain. The quad reads a slice together,
// so the implicit derivatives stay whole.
void SumShown(uint shown, float weights[kSlices], float scales[kSlices], float2 xz, out float3 layers,
              out float3 states)
{
    layers = 0.0f;
    states = 0.0f;
    [loop] do
    {
        uint k = firstbitlow(shown);
        shown &= shown - 1;
        float3 read = txLayers.Sample(samGround, float3(xz * scales[k], 2 * k)).rgb * weights[k];
        layers += k < kLayerSlices ? read : 0.0f;
        states += k < kLayerSlices ? 0.0f : read;
    } while (shown != 0);
}

// The texel's depression below flat ground in world units; 0 where no
// target is bound. Filtered by hand from four loads: sampler slot 0 is the
// anisotropic one at the higher detail level, and an anisotropic read of
// the single-level 6144-texel target walks the whole footprint, thousands
// of texels a pixel on the distant Z mesh (software rasterizers take
// seconds a frame).
float Pressed(float2 uv)
{
    uint width, height;
    txDeformation.GetDimensions(width, height);
    if (width == 0 || height == 0)
        return 0.0f;
    float2 size = float2(width, height);
    float2 texel = clamp(saturate(uv) * size - 0.5f, 0.0f, size - 1.0f);
    int2 a = int2(texel);
    int2 b = min(a + 1, int2(size) - 1);
    float2 f = texel - float2(a);
    float top = lerp(txDeformation.Load(int3(a.x, a.y, 0)).r, txDeformation.Load(int3(b.x, a.y, 0)).r, f.x);
    float bottom = lerp(txDeformation.Load(int3(a.x, b.y, 0)).r, txDeformation.Load(int3(b.x, b.y, 0)).r, f.x);
    float d = lerp(top, bottom, f.y);
    return d > 0.0f ? d - 128.0f / 255.0f : 0.0f;
}

float3 Ground(PSIn input)
{
    float2 xz = input.world.xz;
    float3 w13 = saturate(input.layers13.rgb);
    float3 w46 = saturate(input.layers46.rgb);
    float w0 = saturate(1.0f - dot(w13, 1.0f) - dot(w46, 1.0f));
    float4 f = saturate(input.fields);
    float weights[kSlices] = {w0, w13.x, w13.y, w13.z, w46.x, w46.y, w46.z, f.x, f.y, f.z, f.w};
    float scales[kSlices] = {vInverseScaleA.x, vInverseScaleA.y, vInverseScaleA.z, vInverseScaleA.w,
                             vInverseScaleB.x, vInverseScaleB.y, vInverseScaleB.z, 0.25f, 0.25f, 0.25f, 0.25f};
    float3 color, field;
    SumShown(QuadShown(weights, input.pos.xy), weights, scales, xz, color, field);
    color /= max(w0 + dot(w13, 1.0f) + dot(w46, 1.0f), 0.001f);
    float fields = dot(f, 1.0f);
    if (fields > 0.0f)
        color = lerp(color, field / fields, saturate(fields));
    // Ruts and prints darken the ground they press.
    color *= saturate(1.0f + Pressed(input.uv.xy) * 4.0f);
    return color;
}

// The albedo bands: from their start to their end distance the ground
// takes their saturation and brightness.
float3 Band(float3 color, float distance, float start, float end, float saturation, float brightness)
{
    float k = saturate((distance - start) / max(end - start, 1.0f));
    float grey = dot(color, float3(0.3f, 0.59f, 0.11f));
    return lerp(color, lerp(grey.xxx, color, saturation) * brightness, k);
}

float3 Albedo(PSIn input, float3 color)
{
    float d = distance(input.world, vCameraPosition);
    color = Band(color, d, vAlbedoNear.x, vAlbedoNear.y, vAlbedoNear.w, vAlbedoFar.x);
    return Band(color, d, vAlbedoFar.y, vAlbedoFar.z, vAlbedoLast.x, vAlbedoLast.y);
}

// The world's global texture over the whole map.
float3 Covered(PSIn input)
{
    float2 uv = input.world.xz / 8192.0f + 0.5f;
    return Ground(input) * (txGlobal.Sample(samGround, uv).rgb * 2.0f);
}

// The sun by day over the sky's ambient light.
float3 Light(float3 normal)
{
    float sun = saturate(dot(normalize(normal), -vSunDirection)) * (1.0f - fNightFactor);
    return sun + vSkyAmbient * 0.35f;
}

// The ground's colour and normal; the deferred lighting lights them.
PSOut Deferred(PSIn input, float3 color)
{
    PSOut output;
    output.color = float4(Albedo(input, color), 1.0f);
    output.data = float4(normalize(input.normal) * 0.5f + 0.5f, 0.0f);
    return output;
}

PSIn VS(VSIn input)
{
    return Pass(input);
}

PSIn SimpleVS(VSIn input)
{
    return Pass(input);
}

PSOut PS(PSIn input)
{
    return Deferred(input, Ground(input));
}

PSOut GTPS(PSIn input)
{
    return Deferred(input, Covered(input));
}

float4 SimplePS(PSIn input) : SV_Target
{
    return float4(Ground(input) * Light(input.normal), 1.0f);
}

// The map screen shows the ground unlit.
float4 SimplePadPS(PSIn input) : SV_Target
{
    return float4(Ground(input), 1.0f);
}

// --- environment probe ---
PSIn CubeVS(VSIn input)
{
    PSIn output = Pass(input);
    output.pos = float4(input.pos, 1.0f);
    return output;
}

struct CubeOut
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float4 layers13 : COLOR0;
    float4 layers46 : COLOR1;
    float4 fields : COLOR2;
    float3 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    uint face : SV_RenderTargetArrayIndex;
};

// Outside one plane of a face's frustum with all three corners.
bool OutsideFace(float4 a, float4 b, float4 c)
{
    return (a.x > a.w && b.x > b.w && c.x > c.w) || (a.x < -a.w && b.x < -b.w && c.x < -c.w) ||
           (a.y > a.w && b.y > b.w && c.y > c.w) || (a.y < -a.w && b.y < -b.w && c.y < -c.w) ||
           (a.w <= 0.0f && b.w <= 0.0f && c.w <= 0.0f);
}

// Each triangle goes only to the faces it can be seen on: the environment
// mesh is large, and most of it lies in one or two faces.
[maxvertexcount(18)]
void CubeGS(triangle PSIn input[3], inout TriangleStream<CubeOut> stream)
{
    for (uint face = 0; face < 6; ++face)
    {
        float4 clip[3];
        for (uint k = 0; k < 3; ++k)
            clip[k] = mul(mul(input[k].pos, mCubeView[face]), mCubeProjection);
        if (OutsideFace(clip[0], clip[1], clip[2]))
            continue;
        for (uint corner = 0; corner < 3; ++corner)
        {
            CubeOut output;
            output.pos = clip[corner];
            output.normal = input[corner].normal;
            output.layers13 = input[corner].layers13;
            output.layers46 = input[corner].layers46;
            output.fields = input[corner].fields;
            output.uv = input[corner].uv;
            output.world = input[corner].world;
            output.face = face;
            stream.Append(output);
        }
        stream.RestartStrip();
    }
}

float4 EnvProbePS(PSIn input) : SV_Target
{
    return float4(Ground(input) * Light(input.normal), 1.0f);
}

// --- tessellation ---
struct ControlPoint
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 layers13 : COLOR0;
    float4 layers46 : COLOR1;
    float4 fields : COLOR2;
    float3 uv : TEXCOORD0;
};

struct PatchConstants
{
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};

ControlPoint VST(VSIn input)
{
    ControlPoint output;
    output.pos = input.pos;
    output.normal = input.normal;
    output.layers13 = input.layers13;
    output.layers46 = input.layers46;
    output.fields = input.fields;
    output.uv = input.uv;
    return output;
}

PatchConstants Factors(float factor)
{
    PatchConstants output;
    output.edges[0] = factor;
    output.edges[1] = factor;
    output.edges[2] = factor;
    output.inside = factor;
    return output;
}

// Finer near the camera: up to four steps a side within 8 units.
PatchConstants NearFactors(InputPatch<ControlPoint, 3> patch)
{
    float3 centre = (patch[0].pos + patch[1].pos + patch[2].pos) / 3.0f;
    return Factors(clamp(32.0f / max(distance(centre, vCameraPosition), 1.0f), 1.0f, 4.0f));
}

// No distance rule: every patch split once, enough for the ruts of the
// deformation target on the cheaper setting.
PatchConstants FullFactors(InputPatch<ControlPoint, 3> patch)
{
    return Factors(2.0f);
}

[domain("tri")]
[partitioning("fractional_odd")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("NearFactors")]
ControlPoint HST(InputPatch<ControlPoint, 3> patch, uint id : SV_OutputControlPointID)
{
    return patch[id];
}

[domain("tri")]
[partitioning("fractional_odd")]
[outputtopology("triangle_cw")]
[outputcontrolpoints(3)]
[patchconstantfunc("FullFactors")]
ControlPoint HSTND(InputPatch<ControlPoint, 3> patch, uint id : SV_OutputControlPointID)
{
    return patch[id];
}

// The near ground sinks by the deformation target's depression.
[domain("tri")]
PSIn DST(PatchConstants constants, float3 b : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch)
{
    VSIn v;
    v.pos = patch[0].pos * b.x + patch[1].pos * b.y + patch[2].pos * b.z;
    v.normal = normalize(patch[0].normal * b.x + patch[1].normal * b.y + patch[2].normal * b.z);
    v.layers13 = patch[0].layers13 * b.x + patch[1].layers13 * b.y + patch[2].layers13 * b.z;
    v.layers46 = patch[0].layers46 * b.x + patch[1].layers46 * b.y + patch[2].layers46 * b.z;
    v.fields = patch[0].fields * b.x + patch[1].fields * b.y + patch[2].fields * b.z;
    v.uv = patch[0].uv * b.x + patch[1].uv * b.y + patch[2].uv * b.z;
    v.pos.y += Pressed(v.uv.xy);
    return Pass(v);
}

PSOut PST(PSIn input)
{
    return PS(input);
}

PSOut GTPST(PSIn input)
{
    return GTPS(input);
}
