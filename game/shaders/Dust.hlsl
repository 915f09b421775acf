// Flying dust: small camera-facing puffs from the dust atlas, lit by the
// sun by day over the sky's ambient light.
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

Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct DustIn
{
    float3 pos : POSITION;
    float4 color : COLOR;
    float3 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
};

PSIn VS(DustIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv.xy;
    return output;
}

float4 PS(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samLinear, input.uv) * input.color;
    clip(albedo.a - 0.02f);
    float light = (1.0f - fNightFactor) * 0.7f + 0.3f;
    return float4(albedo.rgb * (light + vSkyAmbient * 0.35f), albedo.a);
}
