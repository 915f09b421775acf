// The sky dome: a gradient from the horizon to the zenith with the sun's
// glow, a cheaper one for the fast render mode, and the bright sky of the
// environment probe drawn to the six cube faces.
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

cbuffer CBWorld : register(b4)
{
    float4x4 mWorld;
};

struct PSIn
{
    float4 pos : SV_Position;
    float3 direction : TEXCOORD0;
};

PSIn VS(float3 pos : POSITION)
{
    PSIn output;
    output.pos = mul(float4(pos, 1.0f), mViewProjection).xyww;
    output.direction = pos;
    return output;
}

// The fog colour at the horizon up to the sky's ambient colour at the
// zenith (none by night), darkening by night.
float3 SkyColor(float3 direction)
{
    float3 d = normalize(direction);
    return lerp(vFogColour, vSkyAmbient * 0.5f, saturate(d.y)) * (1.0f - 0.85f * fNightFactor);
}

// The sun's glow around the direction it shines from.
float4 PS(PSIn input) : SV_Target
{
    float sun = pow(saturate(dot(normalize(input.direction), -vSunDirection)), 64.0f) * (1.0f - fNightFactor);
    return float4(SkyColor(input.direction) + sun * float3(1.0f, 0.95f, 0.8f), 1.0f);
}

float4 PSFastRender(PSIn input) : SV_Target
{
    return float4(SkyColor(input.direction), 1.0f);
}

PSIn VS_Cube(float3 pos : POSITION)
{
    PSIn output;
    output.pos = mul(float4(pos, 1.0f), mWorld);
    output.direction = pos;
    return output;
}

struct CubeOut
{
    float4 pos : SV_Position;
    float3 direction : TEXCOORD0;
    uint face : SV_RenderTargetArrayIndex;
};

[maxvertexcount(18)]
void GS_Cube(triangle PSIn input[3], inout TriangleStream<CubeOut> stream)
{
    for (uint face = 0; face < 6; ++face)
    {
        for (uint corner = 0; corner < 3; ++corner)
        {
            CubeOut output;
            output.pos = mul(mul(input[corner].pos, mCubeView[face]), mCubeProjection);
            output.direction = input[corner].direction;
            output.face = face;
            stream.Append(output);
        }
        stream.RestartStrip();
    }
}

float4 BrightPS(PSIn input) : SV_Target
{
    return float4(SkyColor(input.direction) * 1.5f, 1.0f);
}
