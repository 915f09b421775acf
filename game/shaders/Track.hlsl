// Tyre tracks: alpha-blended, normal-mapped quads lying on the ground, drawn
// over the finished scene in the effects pass. The vertex is the 76-byte
// effect vertex: position, normal, texture coordinate, tangent, binormal
// and a colour whose alpha fades the mark.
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
Texture2D txNormal : register(t1);
SamplerState samLinear : register(s0);
SamplerState samAnisotropic : register(s1);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float3 uv : TEXCOORD0;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
    float4 color : COLOR;
};

struct PSIn
{
    float4 pos : SV_Position;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
};

PSIn VS(VSIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv.xy;
    output.normal = input.normal;
    output.tangent = input.tangent;
    output.binormal = input.binormal;
    return output;
}

// The tread's relief from the normal map, lit by the sun and the sky.
float4 PS(PSIn input) : SV_Target
{
    float4 albedo = txDiffuse.Sample(samAnisotropic, input.uv) * input.color;
    float3 relief = txNormal.Sample(samLinear, input.uv).xyz * 2.0f - 1.0f;
    float3 normal = normalize(relief.x * input.tangent + relief.y * input.binormal + relief.z * input.normal);
    float sun = saturate(dot(normal, -vSunDirection)) * (1.0f - fNightFactor);
    return float4(albedo.rgb * (sun + vSkyAmbient * 0.35f), albedo.a);
}
