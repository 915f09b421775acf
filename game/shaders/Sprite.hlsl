// Effect sprites (particles with normals and colours), the scene's
// multiple-target and unlit sprites, lens flares and pole cables.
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

cbuffer CBMovementParams : register(b3)
{
    float4 vMovement;
};

Texture2D txDiffuse : register(t0);
Texture2D txNormal : register(t1);
SamplerState samLinear : register(s0);

struct FXIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float4 color : COLOR;
};

struct SpriteIn
{
    float3 pos : POSITION;
    float4 color : COLOR;
    float3 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float4 color : COLOR;
    float3 uv : TEXCOORD0;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
};

struct PSOut
{
    float4 color : SV_Target0;
    float4 data : SV_Target1;
};

PSIn VS_FX(FXIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv;
    output.normal = input.normal;
    output.tangent = input.tangent;
    output.binormal = input.binormal;
    return output;
}

PSIn VS(SpriteIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv;
    output.normal = float3(0.0f, 1.0f, 0.0f);
    output.tangent = float3(1.0f, 0.0f, 0.0f);
    output.binormal = float3(0.0f, 0.0f, 1.0f);
    return output;
}

float3 SpriteNormal(PSIn input)
{
    float3 n = txNormal.Sample(samLinear, input.uv.xy).xyz * 2.0f - 1.0f;
    return normalize(n.x * input.tangent + n.y * input.binormal + n.z * input.normal);
}

// The sun by day over the sky's ambient light.
float3 Light(float3 normal)
{
    float sun = saturate(dot(normal, -vSunDirection)) * (1.0f - fNightFactor);
    return sun + vSkyAmbient * 0.35f;
}

float4 PS(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
    return float4(albedo.rgb * Light(SpriteNormal(input)), albedo.a);
}

// Only what is brighter than the threshold in the third coordinate.
float4 PSTreshold(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
    clip(albedo.a - input.uv.z);
    return albedo;
}

float4 PSWaterNormals(PSIn input) : SV_Target
{
    float4 albedo = txNormal.Sample(samLinear, input.uv.xy);
    return float4(albedo.xyz, albedo.a * input.color.a);
}

PSOut PSMRT(PSIn input)
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
    clip(albedo.a - 0.5f);
    PSOut output;
    output.color = albedo;
    output.data = float4(input.normal * 0.5f + 0.5f, 0.0f);
    return output;
}

float4 PSNoLight(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
}

float4 PSAdditive(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
    return float4(albedo.rgb * albedo.a, 0.0f);
}

float4 LensFlarePS(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samLinear, input.uv.xy) * input.color;
}

// Cables: the sag is built into the vertices; each vertex's blue is how far
// it swings (nothing at the poles, most mid-span), green the wire's phase
// as a fraction of a turn, so neighbouring wires swing apart, and red marks
// the upright ribbon's top edge, which the sun lights more.
PSIn CableVS(SpriteIn input)
{
    float phase = input.color.g * 6.2831853f;
    float2 swing = vMovement.xy * cos(phase) + vMovement.zw * sin(phase);
    SpriteIn moved = input;
    moved.pos += float3(swing.x, 0.0f, swing.y) * (input.color.b * 4.0f);
    PSIn output = VS(moved);
    output.color = float4(1.0f, 1.0f, 1.0f, 1.0f) * (0.8f + 0.2f * input.color.r);
    return output;
}

float4 CablePS(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv.xy);
    return float4(albedo.rgb * input.color.rgb * Light(input.normal), 1.0f);
}
