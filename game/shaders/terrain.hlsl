// The terrain: three layer colours a vertex blend the ground textures; the
// ground-texture (GT) variants add the field coverage, the Simple ones
// serve the map screen and the pads; tessellated near the camera (T), with
// or without the distance limit (ND); and the environment probe pass.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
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

Texture2D txGround0 : register(t0);
Texture2D txGround1 : register(t1);
Texture2D txGround2 : register(t2);
Texture2D txCoverage : register(t3);
Texture2D txHeight : register(t4);
SamplerState samLinear : register(s0);
SamplerState samAnisotropic : register(s1);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float4 layer0 : COLOR0;
    float4 layer1 : COLOR1;
    float4 layer2 : COLOR2;
    float3 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 normal : NORMAL;
    float4 layer0 : COLOR0;
    float4 layer1 : COLOR1;
    float4 layer2 : COLOR2;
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
    output.layer0 = input.layer0;
    output.layer1 = input.layer1;
    output.layer2 = input.layer2;
    output.uv = input.uv;
    output.world = input.pos;
    return output;
}

float3 Ground(PSIn input)
{
    float2 uv = input.uv.xy * 32.0f;
    float3 a = txGround0.Sample(samAnisotropic, uv).rgb * input.layer0.rgb;
    float3 b = txGround1.Sample(samAnisotropic, uv).rgb * input.layer1.rgb;
    float3 c = txGround2.Sample(samAnisotropic, uv).rgb * input.layer2.rgb;
    float3 weights = float3(input.layer0.a, input.layer1.a, input.layer2.a);
    return (a * weights.x + b * weights.y + c * weights.z) / max(dot(weights, 1.0f), 0.001f);
}

float3 Covered(PSIn input)
{
    float4 coverage = txCoverage.Sample(samLinear, input.uv.xy);
    return lerp(Ground(input), coverage.rgb, coverage.a);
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
    output.color = float4(color, 1.0f);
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

// The pads show the coverage alone.
float4 SimplePadPS(PSIn input) : SV_Target
{
    return float4(txCoverage.Sample(samLinear, input.uv.xy).rgb, 1.0f);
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
    float4 layer0 : COLOR0;
    float4 layer1 : COLOR1;
    float4 layer2 : COLOR2;
    float3 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    uint face : SV_RenderTargetArrayIndex;
};

[maxvertexcount(18)]
void CubeGS(triangle PSIn input[3], inout TriangleStream<CubeOut> stream)
{
    for (uint face = 0; face < 6; ++face)
    {
        for (uint corner = 0; corner < 3; ++corner)
        {
            CubeOut output;
            output.pos = mul(mul(input[corner].pos, mCubeView[face]), mCubeProjection);
            output.normal = input[corner].normal;
            output.layer0 = input[corner].layer0;
            output.layer1 = input[corner].layer1;
            output.layer2 = input[corner].layer2;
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
    float4 layer0 : COLOR0;
    float4 layer1 : COLOR1;
    float4 layer2 : COLOR2;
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
    output.layer0 = input.layer0;
    output.layer1 = input.layer1;
    output.layer2 = input.layer2;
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

// Finer near the camera.
PatchConstants NearFactors(InputPatch<ControlPoint, 3> patch)
{
    float3 centre = (patch[0].pos + patch[1].pos + patch[2].pos) / 3.0f;
    return Factors(clamp(64.0f / max(distance(centre, vCameraPosition), 1.0f), 1.0f, 16.0f));
}

// No distance limit: the whole patch at the finest level.
PatchConstants FullFactors(InputPatch<ControlPoint, 3> patch)
{
    return Factors(16.0f);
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

[domain("tri")]
PSIn DST(PatchConstants constants, float3 b : SV_DomainLocation, const OutputPatch<ControlPoint, 3> patch)
{
    VSIn v;
    v.pos = patch[0].pos * b.x + patch[1].pos * b.y + patch[2].pos * b.z;
    v.normal = normalize(patch[0].normal * b.x + patch[1].normal * b.y + patch[2].normal * b.z);
    v.layer0 = patch[0].layer0 * b.x + patch[1].layer0 * b.y + patch[2].layer0 * b.z;
    v.layer1 = patch[0].layer1 * b.x + patch[1].layer1 * b.y + patch[2].layer1 * b.z;
    v.layer2 = patch[0].layer2 * b.x + patch[1].layer2 * b.y + patch[2].layer2 * b.z;
    v.uv = patch[0].uv * b.x + patch[1].uv * b.y + patch[2].uv * b.z;
    v.pos.y += (txHeight.SampleLevel(samLinear, v.uv.xy * 32.0f, 0).r - 0.5f) * 0.1f;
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
