// Lines: coloured vertices through the camera, or straight in clip space.
cbuffer CBMatrices : register(b0)
{
    float4x4 mViewProjection;
    float4x4 mLightNear;
    float4x4 mLightFar;
    float3 vCameraUp;
    float fZero;
};

struct VSIn
{
    float3 pos : POSITION;
    float4 color : COLOR;
};

struct PSIn
{
    float4 pos : SV_Position;
    float4 color : COLOR;
};

PSIn VS(VSIn input)
{
    PSIn output;
    output.pos = mul(float4(input.pos, 1.0f), mViewProjection);
    output.color = input.color;
    return output;
}

// Already in clip space: overlays drawn on the screen.
PSIn VSFlat(VSIn input)
{
    PSIn output;
    output.pos = float4(input.pos.xy, 0.0f, 1.0f);
    output.color = input.color;
    return output;
}

float4 PS(PSIn input) : SV_Target
{
    return input.color;
}
