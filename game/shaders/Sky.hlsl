// The sky dome around the camera: the sky textures of the current and the
// next time of day blended, the stars by night, the cloud layers thickening
// with the weather and scrolled by the wind, the sun's disc and the fog
// toward the horizon. A cheaper form for the fast render mode, and the
// bright sky of the environment probe, drawn to the six cube faces at once.
cbuffer CBSkyVS : register(b0)
{
    float4x4 mWorld;
    float4x4 mWorldViewProjection;
};

cbuffer CBSkyPS : register(b1)
{
    float4 vSkyTint;
    float4 vSunTint;
    float4 vSunDirection;
    float4 vFogTint;
    float4 vCameraPosition;
    float fSkyFogHeight;
    float fSkyFogCoef;
    float fSunDisc;
    float fNight;
    float fPresetBlend;
    float fWeather;
    float fLowSun;
    float fSubset;
    float fDesaturate;
    float fBrightness;
    float2 vSunUV;
    float2 vCloudOffset;
    float2 vZero;
    float4 vSunsetColor;
    float4 vWhite;
};

cbuffer CBMatricesCube : register(b2)
{
    float4x4 mCubeView[6];
    float4x4 mCubeProjection;
};

Texture2D txSky : register(t0);
Texture2D txSkyNext : register(t1);
Texture2D txStars : register(t2);
Texture2D txCloudy : register(t3);
Texture2D txCloudyNight : register(t4);
Texture2D txClouds : register(t5);
Texture2D txSun : register(t6);
Texture2D txCirrus : register(t7);
SamplerState samLinear : register(s0);
SamplerState samAnisotropic : register(s1);

struct VSIn
{
    float3 pos : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
};

struct PSIn
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
};

PSIn VS(VSIn input)
{
    PSIn output;
    float4 world = mul(float4(input.pos, 1.0f), mWorld);
    output.pos = mul(float4(input.pos, 1.0f), mWorldViewProjection);
    // Just inside the far plane: behind everything, never clipped.
    output.pos.z = output.pos.w * 0.99999f;
    output.uv = input.uv;
    output.world = world.xyz;
    return output;
}

float Grey(float3 c)
{
    return dot(c, float3(0.299f, 0.587f, 0.114f));
}

// The tint carries the sky light's power twice (its brightness about 0.25
// at noon) while the sun lights the scene's HDR picture at 1: the sky is
// raised above the sunlit ground, as a clear sky is.
static const float kSkyExposure = 12.0f;
// The haze over the horizon thins out within this many radians of
// elevation per kilometre of the sky fog's height.
static const float kHazeElevation = 0.25f;

// The sky without the sun: the two times of day, the stars, the clouds and
// the fog toward the horizon, tinted by the sky light.
float3 SkyColor(PSIn input)
{
    float3 sky = lerp(txSky.Sample(samLinear, input.uv).rgb, txSkyNext.Sample(samLinear, input.uv).rgb, fPresetBlend);
    sky += txStars.Sample(samLinear, input.uv * 4.0f).rgb * fNight;
    float2 drift = input.uv + vCloudOffset;
    float4 clouds = txClouds.Sample(samAnisotropic, drift);
    // The dome's u goes once round it: a layer tiles it a whole number of
    // times across or shows a seam where u wraps.
    float4 cirrus = txCirrus.Sample(samAnisotropic, drift * float2(1.0f, 0.5f));
    float3 overcast = lerp(txCloudy.Sample(samLinear, drift).rgb, txCloudyNight.Sample(samLinear, drift).rgb, fNight);
    sky = lerp(sky, clouds.rgb, clouds.a * (1.0f - fWeather));
    sky = lerp(sky, cirrus.rgb, cirrus.a * 0.5f);
    sky = lerp(sky, overcast, fWeather);
    sky = lerp(sky, vSunsetColor.rgb, fLowSun * (1.0f - fNight) * 0.5f);
    // The textures carry the colours of the time of day; the tint's hue is
    // the sunlight's, which would turn a blue sky grey, so only its
    // brightness counts.
    sky *= Grey(vSkyTint.rgb) * fBrightness * kSkyExposure;
    sky = lerp(sky, Grey(sky).xxx, fDesaturate);
    // The haze is a band over the horizon, not a veil over the whole sky.
    float3 toPixel = normalize(input.world - vCameraPosition.xyz);
    float horizon = saturate(1.0f - toPixel.y / max(fSkyFogHeight * 0.001f * kHazeElevation, 0.001f));
    return lerp(sky, vFogTint.rgb, pow(horizon, 4.0f) * fSkyFogCoef);
}

float4 PS(PSIn input) : SV_Target
{
    float3 sky = SkyColor(input);
    float2 sunOffset = (input.uv - vSunUV) * 8.0f + 0.5f;
    float4 sun = txSun.Sample(samLinear, sunOffset);
    float inside = all(saturate(sunOffset) == sunOffset) ? 1.0f : 0.0f;
    sky += sun.rgb * sun.a * inside * fSunDisc * vSunTint.rgb;
    return float4(sky, 1.0f);
}

float4 PSFastRender(PSIn input) : SV_Target
{
    return float4(SkyColor(input), 1.0f);
}

struct CubeIn
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
};

CubeIn VS_Cube(VSIn input)
{
    CubeIn output;
    output.pos = mul(float4(input.pos, 1.0f), mWorld);
    output.uv = input.uv;
    output.world = output.pos.xyz;
    return output;
}

struct CubeOut
{
    float4 pos : SV_Position;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    uint face : SV_RenderTargetArrayIndex;
};

[maxvertexcount(18)]
void GS_Cube(triangle CubeIn input[3], inout TriangleStream<CubeOut> stream)
{
    for (uint face = 0; face < 6; ++face)
    {
        for (uint corner = 0; corner < 3; ++corner)
        {
            CubeOut output;
            output.pos = mul(mul(input[corner].pos, mCubeView[face]), mCubeProjection);
            output.uv = input[corner].uv;
            output.world = input[corner].world;
            output.face = face;
            stream.Append(output);
        }
        stream.RestartStrip();
    }
}

float4 BrightPS(PSIn input) : SV_Target
{
    return float4(SkyColor(input) * 1.5f, 1.0f);
}
