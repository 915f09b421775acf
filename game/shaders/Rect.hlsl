// 2D rectangles: the texture sample times the vertex colour. VS takes clip
// positions as they are; VS3D places the quad in the world.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

Texture2D txDiffuse : register(t0);
SamplerState samLinear : register(s0);

struct VSIn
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

PSIn VS(VSIn input)
{
    PSIn output;
    output.pos = float4(input.pos.xy, 0.0f, 1.0f);
    output.color = input.color;
    output.uv = input.uv.xy;
    return output;
}

PSIn VS3D(VSIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    output.uv = input.uv.xy;
    return output;
}

float4 PS(PSIn input) : SV_Target
{
    return txDiffuse.Sample(samLinear, input.uv) * input.color;
}
